// Sound files decoded into samples, each decoded once while it stays the same.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace winmm {

struct Sound {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<std::int16_t> samples; // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

class SoundFiles {
public:
    // The file's sound (WAV of integer PCM, or Ogg Vorbis as the desktop's themes have it),
    // decoded on the first call and again only when the file has changed; null when it
    // cannot be read.
    std::shared_ptr<const Sound> load(const std::filesystem::path& file);

private:
    struct Decoded {
        timespec modified{};
        off_t size = 0;
        std::shared_ptr<const Sound> sound;
    };
    std::mutex mutex_;
    std::map<std::filesystem::path, Decoded> decoded_;
};

} // namespace winmm
