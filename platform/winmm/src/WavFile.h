// WAV files read from their bytes: a pure function, so that any bytes can be tried on it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace winmm {

struct WavSound {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<std::int16_t> samples; // interleaved, 16-bit
};

// The sound of a RIFF/WAVE file of integer PCM (8, 16, 24 or 32 bits a sample, plain or in
// the extensible format), as 16-bit samples; nothing for other bytes or other encodings. A
// data chunk cut short gives the whole frames it holds.
std::optional<WavSound> readWav(std::span<const std::uint8_t> bytes);

} // namespace winmm
