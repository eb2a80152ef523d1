// WAV files read from their bytes, readWav, on any bytes.
//
// Properties:
// - a sound comes back only with a rate, 1 to 32 channels and whole frames, and never more
//   samples than the bytes could hold (one a byte at most);
// - a mono sound written again as a WAV file of 16-bit samples reads back the same.
//
// Input: the file's bytes.
#include "WavFile.h"

#include "AlarmSound.hpp"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<winmm::WavSound> sound = winmm::readWav(bytes);
    if (!sound)
        return 0;
    FUZZ_CHECK(sound->rate > 0);
    FUZZ_CHECK(sound->channels >= 1 && sound->channels <= 32);
    FUZZ_CHECK(sound->samples.size() % sound->channels == 0);
    FUZZ_CHECK(sound->samples.size() <= size);
    if (sound->channels == 1) {
        const std::optional<winmm::WavSound> again =
            winmm::readWav(alarm_sound::wavFile(sound->samples, sound->rate));
        FUZZ_CHECK(again && again->rate == sound->rate && again->channels == 1 &&
                   again->samples == sound->samples);
    }
    return 0;
}
