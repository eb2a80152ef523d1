/*
 * Turns a sound file into interleaved 16-bit samples and keeps the result in memory by path. A
 * load compares the file's size and modification time with those of the kept entry and decodes
 * only on a difference or when no sound is kept. Decoding picks the WAV or Vorbis reader, and both
 * hand their samples to one last check that refuses unusable formats. Failure at any step comes
 * out as a null pointer.
 */
#include "SoundFile.h"

#include <sys/stat.h>
#include <vorbis/vorbisfile.h>

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "WavFile.h"

namespace winmm {

namespace {

std::shared_ptr<const Sound> soundOf(unsigned rate, unsigned channels,
                                     std::vector<std::int16_t> samples) {
    if (rate == 0 || channels == 0 || samples.size() < channels)
        return nullptr;
    // Drops a partial last frame, so that the samples divide evenly by channel: 7 stereo samples
    // become 6, which is 3 frames.
    samples.resize(samples.size() / channels * channels);
    return std::make_shared<const Sound>(Sound{rate, channels, std::move(samples)});
}

std::shared_ptr<const Sound> decodeWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::optional<WavSound> wav = readWav(bytes);
    return wav ? soundOf(wav->rate, wav->channels, std::move(wav->samples)) : nullptr;
}

std::shared_ptr<const Sound> decodeVorbis(const std::filesystem::path& file) {
    OggVorbis_File input;
    if (ov_fopen(file.c_str(), &input) != 0)
        return nullptr;
    const vorbis_info* info = ov_info(&input, -1);
    const unsigned rate = info ? static_cast<unsigned>(info->rate) : 0;
    const unsigned channels = info ? static_cast<unsigned>(info->channels) : 0;
    std::vector<std::int16_t> samples;
    std::array<std::int16_t, 4096> block;
    const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    int section = 0;
    for (;;) {
        const long got = ov_read(&input, reinterpret_cast<char*>(block.data()),
                                 static_cast<int>(sizeof block), bigEndian, 2, 1, &section);
        // A chained stream whose later part has another layout ends the sound there.
        if (got <= 0 || section != 0)
            break;
        // ov_read counts bytes, not samples: 4096 bytes are 2048 samples, or 1024 stereo frames.
        samples.insert(samples.end(), block.begin(),
                       block.begin() + got / static_cast<long>(sizeof(std::int16_t)));
    }
    ov_clear(&input);
    return soundOf(rate, channels, std::move(samples));
}

// By the file's first bytes, whatever its name.
std::shared_ptr<const Sound> decode(const std::filesystem::path& file) {
    // Zeroed first, so a file that is missing or shorter than four bytes matches neither format.
    char magic[4] = {};
    std::ifstream(file, std::ios::binary).read(magic, sizeof magic);
    if (std::memcmp(magic, "RIFF", 4) == 0)
        return decodeWav(file);
    if (std::memcmp(magic, "OggS", 4) == 0)
        return decodeVorbis(file);
    return nullptr;
}

} // namespace

std::shared_ptr<const Sound> SoundFiles::load(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return nullptr;
    // Held through the decoding too: a second thread asking for the same file waits and gets the
    // kept sound, but loads of other files wait as well.
    const std::lock_guard lock(mutex_);
    Decoded& entry = decoded_[file];
    if (!entry.sound || entry.size != status.st_size ||
        entry.modified.tv_sec != status.st_mtim.tv_sec ||
        entry.modified.tv_nsec != status.st_mtim.tv_nsec) {
        // The time and size were taken before decoding, so a later change to either makes the next
        // load decode again. A failed decode leaves a null sound, which is retried on each load.
        entry = {status.st_mtim, status.st_size, decode(file)};
    }
    return entry.sound;
}

} // namespace winmm
