// WAV files read from their bytes, against files built here field by field.
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AlarmSound.hpp"

using winmm::readWav;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low size bytes of value, lowest first: 8000 (0x1f40) in 4 bytes becomes 40 1f 00 00.
// Higher bytes that do not fit are dropped.
void put(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The size field counts the body alone, not the tag, itself or the padding. A body of 3 bytes
// gives size 3 but takes 12 bytes in the file, because chunks start at even offsets.
Bytes chunk(const char* tag, const Bytes& body) {
    Bytes bytes(tag, tag + 4);
    put(bytes, static_cast<std::uint32_t>(body.size()), 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        bytes.push_back(0);
    return bytes;
}

// The defaults describe a valid mono file, so a case names just the fields it changes, in the
// order declared here as designated initializers require.
struct Format {
    std::uint16_t encoding = 1; // PCM
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    std::uint16_t subformat = 0; // with the extensible encoding
};

Bytes formatChunk(const Format& format) {
    Bytes body;
    put(body, format.encoding, 2);
    put(body, format.channels, 2);
    put(body, format.rate, 4);
    // Bytes per second, then bytes per frame: 16000 and 2 for the defaults, 32000 and 4 for
    // stereo.
    put(body, format.rate * format.channels * format.bits / 8, 4);
    put(body, format.channels * format.bits / 8, 2);
    put(body, format.bits, 2);
    // The extension adds 24 bytes to the basic 16, its own size field included, and the real
    // encoding moves into the subformat.
    if (format.encoding == 0xfffe) {
        put(body, 22, 2);                  // the extension's size
        put(body, format.bits, 2);         // valid bits
        put(body, 0, 4);                   // speaker positions
        put(body, format.subformat, 2);    // the subformat's first two bytes
        // Zeros differ from the tail of the standard PCM GUID, so the extensible PCM case also
        // requires a reader that decides by the first two bytes.
        body.insert(body.end(), 14, 0x00); // the rest of its GUID
    }
    return chunk("fmt ", body);
}

// The outer size counts "WAVE" and the chunks but not the 8 bytes before them. A default format
// chunk (24 bytes) with kTwoFrames16 (16 bytes) gives 44, in a file of 52 bytes.
Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes inner{'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks)
        inner.insert(inner.end(), c.begin(), c.end());
    Bytes bytes{'R', 'I', 'F', 'F'};
    put(bytes, static_cast<std::uint32_t>(inner.size()), 4);
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    return bytes;
}

} // namespace

// Reads the output of the alarm's own writer instead of the builders above, so writer and reader
// are held to the same layout.
TEST(ReadWav, ReadsTheAlarmFileAsItWasWritten) {
    const std::vector<std::int16_t> samples = alarm_sound::alarmSamples();
    const auto sound = readWav(alarm_sound::wavFile(samples, alarm_sound::kAlarmSampleRate));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->rate, alarm_sound::kAlarmSampleRate);
    EXPECT_EQ(sound->channels, 1u);
    EXPECT_EQ(sound->samples, samples);
}

namespace {

struct ReadCase {
    const char* what;
    Bytes file;
    // An absent value means that readWav must refuse the file, which differs from an empty list of
    // samples.
    std::optional<std::vector<std::int16_t>> samples; // nothing: not read
    unsigned channels = 1;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its text instead
// of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.what;
}

class ReadWavCases : public testing::TestWithParam<ReadCase> {};

// Two stereo frames or four mono ones, depending on the format chunk. The extreme values expose
// mistakes in sign or byte order.
const Bytes kTwoFrames16 = {0x01, 0x00, 0xff, 0x7f, 0x00, 0x80, 0xfe, 0xff}; // 1, 32767, ...

} // namespace

TEST_P(ReadWavCases, GiveTheSamplesAs16BitOrNothing) {
    const ReadCase& c = GetParam();
    const auto sound = readWav(c.file);
    // A refused file has no sound to inspect, so the case ends here.
    if (!c.samples) {
        EXPECT_FALSE(sound);
        return;
    }
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->channels, c.channels);
    // Cases that expect samples keep the default rate; one with another rate would need its own
    // field in ReadCase.
    EXPECT_EQ(sound->rate, 8000u);
    EXPECT_EQ(sound->samples, *c.samples);
}

// Expected values follow from widening or narrowing to 16 bits. Unsigned 8-bit silence is 0x80, so
// 0xff gives (255 - 128) * 256 = 32512 and 0x00 gives -32768. For 24 bits, aa 34 12 is 0x1234aa
// and loses its low byte, leaving 0x1234.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadWavCases,
    testing::Values(
        ReadCase{"16-bit stereo",
                 riff({formatChunk({.channels = 2}), chunk("data", kTwoFrames16)}),
                 std::vector<std::int16_t>{1, 32767, -32768, -2}, 2},
        ReadCase{"8-bit, unsigned",
                 riff({formatChunk({.bits = 8}), chunk("data", {0x80, 0xff, 0x00})}),
                 std::vector<std::int16_t>{0, 127 * 256, -32768}},
        ReadCase{"24-bit: the top 16 bits",
                 riff({formatChunk({.bits = 24}), chunk("data", {0xaa, 0x34, 0x12, 0xff, 0xff,
                                                                 0xff})}),
                 std::vector<std::int16_t>{0x1234, -1}},
        ReadCase{"the extensible form of PCM",
                 riff({formatChunk({.encoding = 0xfffe, .subformat = 1}),
                       chunk("data", kTwoFrames16)}),
                 std::vector<std::int16_t>{1, 32767, -32768, -2}},
        ReadCase{"other chunks first, one of odd length",
                 riff({chunk("LIST", {1, 2, 3}), formatChunk({}), chunk("fact", {0, 0, 0, 0}),
                       chunk("data", kTwoFrames16)}),
                 std::vector<std::int16_t>{1, 32767, -32768, -2}},
        ReadCase{"data before the format",
                 riff({chunk("data", kTwoFrames16), formatChunk({})}),
                 std::vector<std::int16_t>{1, 32767, -32768, -2}},
        ReadCase{"data cut short: the whole frames",
                 [] {
                     Bytes file = riff({formatChunk({.channels = 2}), chunk("data", kTwoFrames16)});
                     // The chunk header still promises 8 data bytes but 5 remain: one whole stereo
                     // frame of 4 and a stray byte that must be dropped.
                     file.resize(file.size() - 3);
                     return file;
                 }(),
                 std::vector<std::int16_t>{1, 32767}, 2},
        ReadCase{"ADPCM", riff({formatChunk({.encoding = 2}), chunk("data", kTwoFrames16)}),
                 std::nullopt},
        ReadCase{"floating point",
                 riff({formatChunk({.encoding = 3, .bits = 32}), chunk("data", kTwoFrames16)}),
                 std::nullopt},
        ReadCase{"extensible, not PCM",
                 riff({formatChunk({.encoding = 0xfffe, .subformat = 3}),
                       chunk("data", kTwoFrames16)}),
                 std::nullopt},
        ReadCase{"no channels", riff({formatChunk({.channels = 0}), chunk("data", kTwoFrames16)}),
                 std::nullopt},
        ReadCase{"12 bits", riff({formatChunk({.bits = 12}), chunk("data", kTwoFrames16)}),
                 std::nullopt},
        ReadCase{"no rate", riff({formatChunk({.rate = 0}), chunk("data", kTwoFrames16)}),
                 std::nullopt},
        ReadCase{"no data chunk", riff({formatChunk({})}), std::nullopt},
        ReadCase{"a format chunk too short", riff({chunk("fmt ", {1, 0, 1, 0}),
                                                   chunk("data", kTwoFrames16)}),
                 std::nullopt},
        ReadCase{"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
                 std::nullopt},
        ReadCase{"nothing", Bytes{}, std::nullopt}));
