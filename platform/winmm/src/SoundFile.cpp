#include "SoundFile.h"

#include <sndfile.h>
#include <sys/stat.h>

namespace winmm {

namespace {

std::shared_ptr<const Sound> decode(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* input = sf_open(file.c_str(), SFM_READ, &info);
    if (!input)
        return nullptr;
    auto sound = std::make_shared<Sound>();
    sound->rate = static_cast<unsigned>(info.samplerate);
    sound->channels = static_cast<unsigned>(info.channels);
    // Some forms do not know their length in advance: read until the end.
    std::vector<std::int16_t> block(4096 * static_cast<std::size_t>(info.channels));
    for (;;) {
        const sf_count_t frames = sf_readf_short(input, block.data(), 4096);
        if (frames <= 0)
            break;
        sound->samples.insert(sound->samples.end(), block.begin(),
                              block.begin() + frames * info.channels);
    }
    sf_close(input);
    if (sound->rate == 0 || sound->channels == 0 || sound->samples.empty())
        return nullptr;
    return sound;
}

} // namespace

std::shared_ptr<const Sound> SoundFiles::load(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return nullptr;
    const std::lock_guard lock(mutex_);
    Decoded& entry = decoded_[file];
    if (!entry.sound || entry.size != status.st_size ||
        entry.modified.tv_sec != status.st_mtim.tv_sec ||
        entry.modified.tv_nsec != status.st_mtim.tv_nsec) {
        entry = {status.st_mtim, status.st_size, decode(file)};
    }
    return entry.sound;
}

} // namespace winmm
