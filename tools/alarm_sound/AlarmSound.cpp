/*
 * Synthesises a short siren as 16-bit samples and packs samples into a WAV file in memory.
 * alarmSamples passes a fixed list of tones to toneSamples, and wavFile wraps the result. wavFile
 * must be given the rate the samples were made at, or pitch and length change on playback.
 */
#include "AlarmSound.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

namespace alarm_sound {

namespace {

// Loud enough to be heard over a desk, with room below full scale.
constexpr double kAmplitude = 0.6 * 32767.0;
constexpr double kFadeSeconds = 0.005;

void appendText(std::vector<std::uint8_t>& bytes, std::string_view text) {
    // A byte at a time: GCC 12's optimiser takes a range insert of these few bytes for an
    // overflow and warns.
    for (const char c : text)
        bytes.push_back(static_cast<std::uint8_t>(c));
}

// Writes the lowest width bytes, least significant first, whatever the host's byte order: 22050 is
// 0x5622, so width 4 gives 22 56 00 00. width must not exceed 4, the size of value.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

std::vector<std::int16_t> toneSamples(unsigned sampleRate, std::span<const Tone> tones) {
    std::vector<std::int16_t> samples;
    double phase = 0.0;
    for (const Tone& tone : tones) {
        const auto count = static_cast<std::size_t>(std::lround(tone.seconds * sampleRate));
        const double step = 2.0 * std::numbers::pi * tone.frequencyHz / sampleRate;
        for (std::size_t i = 0; i < count; ++i) {
            samples.push_back(static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(phase))));
            // Wrapping at a full turn leaves the sine unchanged and keeps phase small, so
            // precision holds over long sounds.
            phase = std::fmod(phase + step, 2.0 * std::numbers::pi);
        }
    }
    // At most half the samples, so the two fades never overlap. At 22050 Hz, 0.005 s is 110.25,
    // cut to 110 samples at each end.
    const std::size_t fadeLength =
        std::min(samples.size() / 2, static_cast<std::size_t>(kFadeSeconds * sampleRate));
    for (std::size_t i = 0; i < fadeLength; ++i) {
        // Runs from 0 to just under 1 (109/110 for 110 samples), so the outermost samples become
        // silent. A fadeLength of zero skips the loop and this division.
        const double gain = static_cast<double>(i) / static_cast<double>(fadeLength);
        std::int16_t& head = samples[i];
        std::int16_t& tail = samples[samples.size() - 1 - i];
        head = static_cast<std::int16_t>(std::lround(head * gain));
        tail = static_cast<std::int16_t>(std::lround(tail * gain));
    }
    return samples;
}

std::vector<std::int16_t> alarmSamples() {
    constexpr std::array<Tone, 4> siren{
        {{960.0, 0.15}, {720.0, 0.15}, {960.0, 0.15}, {720.0, 0.15}}};
    return toneSamples(kAlarmSampleRate, siren);
}

std::vector<std::uint8_t> wavFile(std::span<const std::int16_t> samples, unsigned sampleRate) {
    constexpr std::uint32_t kChannels = 1;
    constexpr std::uint32_t kBitsPerSample = 16;
    constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * kBlockAlign);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + dataSize);
    appendText(bytes, "RIFF");
    // The 44-byte header less the 8 bytes up to here leaves 36: 100 samples make dataSize 200 and
    // this field 236.
    appendLittleEndian(bytes, 36 + dataSize, 4); // everything after this field
    appendText(bytes, "WAVE");
    appendText(bytes, "fmt ");
    appendLittleEndian(bytes, 16, 4); // the PCM format record's size
    appendLittleEndian(bytes, 1, 2);  // PCM
    appendLittleEndian(bytes, kChannels, 2);
    appendLittleEndian(bytes, sampleRate, 4);
    appendLittleEndian(bytes, sampleRate * kBlockAlign, 4); // bytes per second
    appendLittleEndian(bytes, kBlockAlign, 2);
    appendLittleEndian(bytes, kBitsPerSample, 2);
    appendText(bytes, "data");
    appendLittleEndian(bytes, dataSize, 4);
    // The cast to unsigned keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
    for (const std::int16_t sample : samples)
        appendLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
    return bytes;
}

} // namespace alarm_sound
