// Reading a 32-bit Windows program's resources from its file's bytes, as Explorer does for
// the file's properties and icon: the resource tree of the image, the version information's
// blocks and an icon group's entries. Pure functions; malformed bytes throw
// std::runtime_error.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace peres {

using Bytes = std::vector<std::uint8_t>;

// A resource type or name: a number, or a name (compared without regard to case, as the
// system does; ASCII names only).
using ResourceKey = std::variant<std::uint16_t, std::string>;

constexpr std::uint16_t kIcon = 3;
constexpr std::uint16_t kGroupIcon = 14;
constexpr std::uint16_t kVersion = 16;
constexpr std::uint16_t kManifest = 24;

// The bytes of the resource of that type and name, in whichever language comes first;
// nullopt when the image has none.
std::optional<Bytes> FindResource(const Bytes& image, const ResourceKey& type,
                                  const ResourceKey& name);

struct VersionInfo {
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    std::uint32_t fileOs = 0;
    std::uint32_t fileType = 0;
    // Each string table's texts, by the table's key ("040904B0": language and code page),
    // in UTF-8.
    std::map<std::string, std::map<std::string, std::string>> strings;
    // VarFileInfo's Translation: pairs of language and code page.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};

VersionInfo ParseVersionInfo(const Bytes& resource);

struct IconEntry {
    int width = 0; // 0 in the entry stands for 256
    int height = 0;
    int colorCount = 0; // 0 for 256 colours and more
    int planes = 0;
    int bitCount = 0;
    std::uint32_t size = 0;
    std::uint16_t iconId = 0; // the RT_ICON resource holding the picture
};

std::vector<IconEntry> ParseIconGroup(const Bytes& resource);

// The picture's own header (BITMAPINFOHEADER) of an RT_ICON resource.
struct IconBitmap {
    int width = 0;
    int height = 0; // the picture's and its mask's together: twice the icon's
    int planes = 0;
    int bitCount = 0;
    std::uint32_t coloursUsed = 0;
};

IconBitmap ParseIconBitmap(const Bytes& resource);

} // namespace peres
