// The monitor's alarm sound and the WAV file that holds it: pure functions, so the samples and
// the file layout are testable without writing or playing anything.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace alarm_sound {

// One steady tone of a sound.
struct Tone {
    double frequencyHz;
    double seconds;
};

// 16-bit mono samples of the tones played one after another. The phase runs on across tone
// changes, and the sound fades in and out over a few milliseconds, so it has no clicks.
std::vector<std::int16_t> toneSamples(unsigned sampleRate, std::span<const Tone> tones);

// The sample rate of the alarm.
inline constexpr unsigned kAlarmSampleRate = 22050;

// The alarm: a two-tone siren, high and low tones alternating, 0.6 s long.
std::vector<std::int16_t> alarmSamples();

// A whole WAV file of 16-bit mono PCM samples: the 44-byte RIFF header with its "fmt " and
// "data" chunks, then the samples, all little-endian.
std::vector<std::uint8_t> wavFile(std::span<const std::int16_t> samples, unsigned sampleRate);

} // namespace alarm_sound
