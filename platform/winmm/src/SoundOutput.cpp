// The output module's calls: the process's sound player and its decoded files.
#include "SoundOutput.h"

#include <memory>

#include "SoundFile.h"
#include "SoundPlayer.h"

namespace winmm {

namespace {

// Decoded sounds, kept for the process's life: the program plays few of them, often.
SoundFiles& soundFiles() {
    static SoundFiles* const files = new SoundFiles();
    return *files;
}

// No sound device fails at once, before any decoding.
bool play(Voice voice, const char* file, bool waitUntilEnd) {
    SoundPlayer& player = SoundPlayer::process();
    if (!player.ready(voice))
        return false;
    std::shared_ptr<const Sound> sound = soundFiles().load(file);
    if (!sound)
        return false;
    return waitUntilEnd ? player.playToEnd(voice, std::move(sound))
                        : player.start(voice, std::move(sound));
}

void stop(Voice voice) {
    SoundPlayer::process().stop(voice);
}

bool isPlaying(Voice voice) {
    return SoundPlayer::process().isPlaying(voice);
}

constexpr SoundOutput kCalls{&play, &stop, &isPlaying};

} // namespace

} // namespace winmm

extern "C" const winmm::SoundOutput* winmmSoundOutput() {
    return &winmm::kCalls;
}
