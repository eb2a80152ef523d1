// What the sound service asks of its output module (sound-output.so): playing decoded sound
// files on ALSA. The module holds everything that needs the sound libraries (ALSA,
// libvorbisfile), so that a program loads them only with its first sound.
#pragma once

namespace winmm {

// Sounds of one voice stop each other; the two voices play over each other.
enum class Voice { Named, Beep };

struct SoundOutput {
    // Plays the sound file (WAV or Ogg Vorbis, decoded once while it stays the same) on the
    // voice, stopping the voice's sound before; returns at once, or once it has played when
    // asked to wait. False when there is no sound device (then nothing is decoded) or the file
    // cannot be played.
    bool (*play)(Voice voice, const char* file, bool waitUntilEnd);
    void (*stop)(Voice voice);
    bool (*isPlaying)(Voice voice);
};

} // namespace winmm

// The module's one exported call, under this name: its table of calls, alive as long as the
// module is loaded.
#define WINMM_SOUND_OUTPUT_ENTRY "winmmSoundOutput"
extern "C" __attribute__((visibility("default"))) const winmm::SoundOutput* winmmSoundOutput();
