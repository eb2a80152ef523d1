/*
 * Reads a WAV file in two steps: a walk over the chunks notes where the first format and data
 * chunks lie, then the format is checked and the samples are converted. Until the conversion the
 * chunks are only views into the caller's bytes. The small readers do not check bounds, so
 * readWav's size checks must come before each use of them.
 */
#include "WavFile.h"

#include <cstring>

namespace winmm {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xfffe;
constexpr unsigned kMostChannels = 32;

// Goes from the last byte down: 0x44 0xac gives 0xac, then 0xac44, which is 44100. The result
// holds at most four bytes.
std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | bytes[at + i];
    return value;
}

bool tagIs(std::span<const std::uint8_t> bytes, std::size_t at, const char (&tag)[5]) {
    return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

// A sample of that many bytes, little-endian, as a 16-bit one: its top 16 bits. 8-bit
// samples are unsigned, the others signed.
std::int16_t sample16(std::span<const std::uint8_t> bytes, std::size_t at, unsigned size) {
    // Moves the unsigned middle to zero: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    if (size == 1)
        return static_cast<std::int16_t>((bytes[at] - 128) * 256);
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(littleEndian(bytes, at + size - 2, 2)));
}

} // namespace

std::optional<WavSound> readWav(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || !tagIs(bytes, 0, "RIFF") || !tagIs(bytes, 8, "WAVE"))
        return std::nullopt;
    std::optional<std::span<const std::uint8_t>> format;
    std::optional<std::span<const std::uint8_t>> data;
    // Chunks in any order, each padded to an even length; the last may be cut short.
    for (std::size_t at = 12; at + 8 <= bytes.size() && !(format && data);) {
        const std::size_t size = littleEndian(bytes, at + 4, 4);
        const std::size_t start = at + 8;
        // Limits the view to the bytes present, whatever size the chunk claims.
        const std::size_t held = std::min(size, bytes.size() - start);
        if (tagIs(bytes, at, "fmt ") && !format)
            format = bytes.subspan(start, held);
        else if (tagIs(bytes, at, "data") && !data)
            data = bytes.subspan(start, held);
        if (held < size)
            break;
        // The padding byte is not counted in the size: a chunk of 5 bytes starting at 20 puts the
        // next header at 26.
        at = start + size + (size & 1);
    }
    if (!format || !data || format->size() < 16)
        return std::nullopt;
    std::uint16_t encoding = static_cast<std::uint16_t>(littleEndian(*format, 0, 2));
    // The subformat's first two bytes are at 24, hence the minimum of 26.
    if (encoding == kFormatExtensible && format->size() >= 26)
        encoding = static_cast<std::uint16_t>(littleEndian(*format, 24, 2)); // the subformat
    WavSound sound;
    sound.channels = littleEndian(*format, 2, 2);
    sound.rate = littleEndian(*format, 4, 4);
    const unsigned bits = littleEndian(*format, 14, 2);
    // These checks also keep frameSize above zero for the division below.
    if (encoding != kFormatPcm || sound.channels == 0 || sound.channels > kMostChannels ||
        sound.rate == 0 || bits == 0 || bits > 32 || bits % 8 != 0)
        return std::nullopt;
    const unsigned sampleSize = bits / 8;
    const std::size_t frameSize = std::size_t{sampleSize} * sound.channels;
    // Rounds down: 10 bytes of 16-bit stereo give two frames of 4 bytes, and the last 2 bytes are
    // dropped.
    const std::size_t frames = data->size() / frameSize;
    sound.samples.reserve(frames * sound.channels);
    for (std::size_t at = 0; at < frames * frameSize; at += sampleSize)
        sound.samples.push_back(sample16(*data, at, sampleSize));
    return sound;
}

} // namespace winmm
