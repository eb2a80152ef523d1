// The alarm's samples and the WAV file they are stored in.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "AlarmSound.hpp"

namespace {

// Builds the value from the highest byte down, so each shift makes room for the next lower one:
// 0x22, 0x56 gives 0x5622, which is 22050. A width above 4 would overflow the result.
std::uint32_t littleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

// Unlike littleEndian, this does not check its range: four bytes must exist from at on.
std::string text(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// The frequency of a stretch of samples, from its upward zero crossings.
double frequencyOf(std::span<const std::int16_t> samples, unsigned sampleRate) {
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
    return crossings * static_cast<double>(sampleRate) / static_cast<double>(samples.size());
}

} // namespace

TEST(WavFile, HeaderDescribesMonoSixteenBitPcmAndTheSamplesFollowLittleEndian) {
    const std::array<std::int16_t, 3> samples{1, -2, 0x1234};
    const std::vector<std::uint8_t> wav = alarm_sound::wavFile(samples, 22050);
    // Stops the test on a wrong size, because the reads below use fixed offsets: 44 header bytes,
    // then 3 samples of 2 bytes.
    ASSERT_EQ(wav.size(), 44u + 6u);
    EXPECT_EQ(text(wav, 0), "RIFF");
    // The RIFF size leaves out its own field and the tag before it: 50 - 8 = 42.
    EXPECT_EQ(littleEndian(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(text(wav, 8), "WAVE");
    EXPECT_EQ(text(wav, 12), "fmt ");
    EXPECT_EQ(littleEndian(wav, 16, 4), 16u);
    EXPECT_EQ(littleEndian(wav, 20, 2), 1u); // PCM
    EXPECT_EQ(littleEndian(wav, 22, 2), 1u); // mono
    EXPECT_EQ(littleEndian(wav, 24, 4), 22050u);
    EXPECT_EQ(littleEndian(wav, 28, 4), 44100u); // bytes per second
    EXPECT_EQ(littleEndian(wav, 32, 2), 2u);     // bytes per frame
    EXPECT_EQ(littleEndian(wav, 34, 2), 16u);
    EXPECT_EQ(text(wav, 36), "data");
    EXPECT_EQ(littleEndian(wav, 40, 4), 6u);
    EXPECT_EQ(std::vector<std::uint8_t>(wav.begin() + 44, wav.end()),
              (std::vector<std::uint8_t>{0x01, 0x00, 0xfe, 0xff, 0x34, 0x12}));
}

TEST(AlarmSound, IsAShortTwoToneSirenWithoutClicks) {
    const std::vector<std::int16_t> samples = alarm_sound::alarmSamples();
    const unsigned rate = alarm_sound::kAlarmSampleRate;
    EXPECT_NEAR(static_cast<double>(samples.size()) / rate, 0.6, 0.01);
    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(samples.back(), 0);

    // High, low, high, low, each 0.15 s; a few milliseconds off each edge for the fades.
    const std::size_t segment = samples.size() / 4;
    // 10 ms, which leaves 0.13 s of each 0.15 s tone.
    const std::size_t margin = rate / 100;
    const std::array<double, 4> expected{960, 720, 960, 720};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::span<const std::int16_t> part(samples.data() + i * segment + margin,
                                                 segment - 2 * margin);
        // Whole crossings over 0.13 s resolve only about 8 Hz; 5% allows 36 Hz at 720.
        EXPECT_NEAR(frequencyOf(part, rate), expected[i], expected[i] * 0.05) << "tone " << i;
    }

    // Loud, below full scale, and no jump larger than the highest tone's steepest slope: the
    // phase runs on where the tone changes.
    int peak = 0;
    int largestStep = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Widened to int first, so that even -32768 has an absolute value.
        peak = std::max(peak, std::abs(int{samples[i]}));
        if (i > 0)
            largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
    }
    EXPECT_GT(peak, 16000);
    EXPECT_LT(peak, 32000);
    // A sine of amplitude A moves at most 2πf/rate * A per sample; the 2 added leaves room for
    // rounding both samples to integers.
    EXPECT_LE(largestStep, 2 * M_PI * 960 / rate * peak + 2);
}

TEST(AlarmSound, TheBuildWroteItsWavFile) {
    std::ifstream in(ALARM_SOUND_FILE, std::ios::binary);
    ASSERT_TRUE(in) << ALARM_SOUND_FILE;
    const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
    EXPECT_EQ(written,
              alarm_sound::wavFile(alarm_sound::alarmSamples(), alarm_sound::kAlarmSampleRate));
    // At 2 bytes a sample, 0.6 s stays under this up to a rate of roughly 54 kHz.
    EXPECT_LT(written.size(), 64u * 1024u);
}
