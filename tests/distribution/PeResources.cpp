/*
 * Finds a resource in the bytes of a PE32 image and decodes version information, icon groups and
 * icon pictures. FindResource gets the section table and the resource directory's address from
 * ReadHeaders, turns the address into a file offset, and descends by type, name and language
 * through Child before it copies the data out. The Parse functions then work on such a copy alone,
 * with offsets counted from its start. Fields are read through Reader, so a field outside the
 * permitted range ends in the exception that Malformed throws, while a resource that isn't there
 * gives nullopt.
 */
#include "PeResources.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace peres {

namespace {

[[noreturn]] void Malformed(const std::string& what) {
    throw std::runtime_error("malformed resource data: " + what);
}

// Little-endian reads within the bytes, checked.
class Reader {
public:
    // The default end is cut down to the size of the bytes, so one argument covers the whole
    // buffer. An empty range is accepted; a begin beyond the end throws.
    Reader(const Bytes& bytes, std::size_t begin = 0, std::size_t end = SIZE_MAX)
        : bytes_(bytes), begin_(begin), end_(std::min(end, bytes.size())) {
        if (begin_ > end_)
            Malformed("a range past the end");
    }

    std::uint32_t U8(std::size_t at) const { return Byte(at); }
    // The low byte comes first and the shift binds tighter than the |: bytes 4D 5A give 0x4D |
    // 0x5A00 = 0x5A4D.
    std::uint32_t U16(std::size_t at) const { return Byte(at) | Byte(at + 1) << 8; }
    std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
    std::size_t End() const { return end_; }

    // UTF-16 text from at, up to its NUL or limit; sets after to just past the NUL.
    std::u16string Text(std::size_t at, std::size_t limit, std::size_t* after = nullptr) const {
        std::u16string text;
        std::size_t position = at;
        // Both bytes of a unit must fit. From 6 with limit 11, the units at 6 and 8 are read and
        // the odd byte at 10 is left. Reaching the limit without a NUL is no error.
        while (position + 1 < std::min(limit, end_)) {
            const auto unit = static_cast<char16_t>(U16(position));
            position += 2;
            if (unit == 0) {
                if (after != nullptr)
                    *after = position;
                return text;
            }
            text.push_back(unit);
        }
        if (after != nullptr)
            *after = position;
        return text;
    }

private:
    std::uint32_t Byte(std::size_t at) const {
        // Positions count from the start of the buffer, not from begin_, so a reader on part of a
        // file still takes file offsets and refuses those before its part.
        if (at < begin_ || at >= end_)
            Malformed("a read past the end");
        return bytes_[at];
    }

    // Held by reference: the bytes must outlive the reader.
    const Bytes& bytes_;
    std::size_t begin_;
    std::size_t end_;
};

// Encodes each 16-bit unit in one to three bytes. For example, 0xE9 becomes C3 A9: 0xC0 | 3, then
// 0x80 | 0x29.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (const char16_t unit : text) {
        const auto c = static_cast<std::uint32_t>(unit);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string Upper(std::string text) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which UTF-8
    // bytes from 0x80 up can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawOffset;
    std::uint32_t rawSize;
};

// The resource directory's file offset and its sections, for turning addresses into offsets.
struct Image {
    std::vector<Section> sections;
    std::uint32_t resourceRva = 0;
    std::uint32_t resourceSize = 0;

    // With a section at address 0x3000, raw offset 0x1800 and raw size 0x200, address 0x3010 gives
    // offset 0x1810. A size of 0x20 at 0x31F0 throws, since 0x1F0 + 0x20 passes 0x200.
    std::size_t Offset(std::uint32_t rva, std::uint32_t size) const {
        for (const Section& section : sections) {
            // Either size may be the larger: raw data is padded to the file's alignment, and a
            // section in memory may go on past its raw data.
            const std::uint32_t extent = std::max(section.virtualSize, section.rawSize);
            // Comparing the distance from the section's start avoids adding address and extent, a
            // sum that could wrap in 32 bits.
            if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) {
                const std::uint32_t into = rva - section.virtualAddress;
                // Widened to 64 bits so that a huge size can't wrap around and pass the check.
                if (into + static_cast<std::uint64_t>(size) > section.rawSize)
                    Malformed("data past its section's bytes");
                return section.rawOffset + into;
            }
        }
        Malformed("an address in no section");
    }
};

Image ReadHeaders(const Bytes& bytes) {
    const Reader file(bytes);
    if (file.U16(0) != 0x5A4D) // "MZ"
        Malformed("no MZ header");
    const std::size_t pe = file.U32(0x3C);
    if (file.U32(pe) != 0x00004550) // "PE\0\0"
        Malformed("no PE signature");
    const std::size_t coff = pe + 4;
    const std::uint32_t sectionCount = file.U16(coff + 2);
    const std::uint32_t optionalSize = file.U16(coff + 16);
    const std::size_t optional = coff + 20;
    // The offsets 92 and 96 used below hold for PE32 only; the 64-bit format has these fields
    // elsewhere.
    if (file.U16(optional) != 0x10B)
        Malformed("not a 32-bit (PE32) image");
    constexpr std::uint32_t kResourceDirectory = 2;
    // The field counts the data directories present, so index 2 exists only from a count of 3. The
    // empty Image has resourceRva 0, which FindResource takes as no resources.
    if (file.U32(optional + 92) <= kResourceDirectory)
        return {};
    Image image;
    image.resourceRva = file.U32(optional + 96 + 8 * kResourceDirectory);
    image.resourceSize = file.U32(optional + 96 + 8 * kResourceDirectory + 4);
    // The section table follows the optional header, whose length is declared in the file and not
    // fixed.
    const std::size_t table = optional + optionalSize;
    for (std::uint32_t index = 0; index < sectionCount; ++index) {
        const std::size_t entry = table + 40 * index;
        // The order follows Section's fields, not the file, where the virtual size (8) precedes
        // the address (12) and the raw size (16) the raw offset (20).
        image.sections.push_back({file.U32(entry + 12), file.U32(entry + 8), file.U32(entry + 20),
                                  file.U32(entry + 16)});
    }
    return image;
}

// Offsets in the resource tree count from its root.
bool Matches(const Reader& tree, std::size_t root, std::uint32_t nameField,
             const ResourceKey& key) {
    // The top bit tells a name's offset from a number, so a numeric key can't match a named entry,
    // nor a text key a numbered one.
    const bool named = (nameField & 0x80000000u) != 0;
    if (const auto* id = std::get_if<std::uint16_t>(&key))
        return !named && nameField == *id;
    if (!named)
        return false;
    // The name is a count of UTF-16 units followed by the units, with no NUL to stop at, hence no
    // use of Text.
    const std::size_t at = root + (nameField & 0x7FFFFFFFu);
    const std::uint32_t length = tree.U16(at);
    std::u16string name;
    for (std::uint32_t index = 0; index < length; ++index)
        name.push_back(static_cast<char16_t>(tree.U16(at + 2 + 2 * index)));
    return Upper(Utf8(name)) == Upper(std::get<std::string>(key));
}

// The entry's offset field under the directory at that offset whose name matches the key, or
// with no key the first entry's; nullopt when none matches.
std::optional<std::uint32_t> Child(const Reader& tree, std::size_t root, std::size_t directory,
                                   const std::optional<ResourceKey>& key) {
    // Named entries are counted at 12 and numbered ones at 14. Both kinds lie in one array of
    // 8-byte entries after the 16-byte header.
    const std::uint32_t count = tree.U16(directory + 12) + tree.U16(directory + 14);
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::size_t entry = directory + 16 + 8 * index;
        if (!key || Matches(tree, root, tree.U32(entry), *key))
            return tree.U32(entry + 4);
    }
    return std::nullopt;
}

// One block of the version information: wLength, wValueLength, wType, its key, its value and
// its children, each of the three on a 32-bit boundary.
struct VersionBlock {
    std::string key;
    // Counted from the start of the resource, not of the block.
    std::size_t valueAt = 0;
    std::size_t valueBytes = 0;
    bool text = false;
    std::vector<VersionBlock> children;
};

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays.
std::size_t Aligned(std::size_t at) {
    return (at + 3) & ~std::size_t{3};
}

VersionBlock ReadBlock(const Reader& data, std::size_t at, std::size_t limit) {
    const std::size_t length = data.U16(at);
    // The six bytes are the three length and type words. The minimum also keeps the loop over
    // children moving: a child of length 0 would never advance it.
    if (length < 6 || at + length > limit)
        Malformed("a version block of the wrong length");
    const std::size_t end = at + length;
    VersionBlock block;
    block.text = data.U16(at + 4) == 1;
    std::size_t afterKey = 0;
    block.key = Utf8(data.Text(at + 6, end, &afterKey));
    block.valueAt = Aligned(afterKey);
    // wValueLength counts UTF-16 units for text and bytes for binary values.
    block.valueBytes = data.U16(at + 2) * (block.text ? 2 : 1);
    if (block.valueAt + block.valueBytes > end)
        Malformed("a version value past its block");
    // Children are bounded by this block's end, so none can reach into a sibling. Fewer than six
    // bytes left can't hold a block and are skipped.
    for (std::size_t child = Aligned(block.valueAt + block.valueBytes); child + 6 <= end;) {
        block.children.push_back(ReadBlock(data, child, end));
        // A block's length leaves out the padding after it: a child at 40 of length 34 ends at 74,
        // and the next starts at 76.
        child = Aligned(child + data.U16(child));
    }
    return block;
}

// High 0x00010002 and low 0x00030004 give 1, 2, 3, 4.
std::array<std::uint16_t, 4> VersionOf(std::uint32_t high, std::uint32_t low) {
    return {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high),
            static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)};
}

} // namespace

std::optional<Bytes> FindResource(const Bytes& image, const ResourceKey& type,
                                  const ResourceKey& name) {
    const Image headers = ReadHeaders(image);
    if (headers.resourceRva == 0)
        return std::nullopt;
    const std::size_t root = headers.Offset(headers.resourceRva, headers.resourceSize);
    const Reader tree(image, root, root + headers.resourceSize);
    std::size_t directory = root;
    // One pass for each level of the tree; the last has no key, so it takes the first language.
    for (const std::optional<ResourceKey>& key :
         {std::optional<ResourceKey>(type), std::optional<ResourceKey>(name),
          std::optional<ResourceKey>()}) {
        const std::optional<std::uint32_t> child = Child(tree, root, directory, key);
        if (!child)
            return std::nullopt;
        const bool isDirectory = (*child & 0x80000000u) != 0;
        // The top bit marks a subdirectory; the rest counts from the root, not from the current
        // directory.
        const std::size_t at = root + (*child & 0x7FFFFFFFu);
        if (!key.has_value()) {
            if (isDirectory)
                Malformed("a fourth level in the resource tree");
            const std::uint32_t size = tree.U32(at + 4);
            // Unlike the offsets within the tree, the data's address is relative to the loaded
            // image and has to go through the sections.
            const std::size_t data = headers.Offset(tree.U32(at), size);
            return Bytes(image.begin() + static_cast<std::ptrdiff_t>(data),
                         image.begin() + static_cast<std::ptrdiff_t>(data + size));
        }
        if (!isDirectory)
            Malformed("data where the resource tree needs a directory");
        directory = at;
    }
    return std::nullopt;
}

VersionInfo ParseVersionInfo(const Bytes& resource) {
    const Reader data(resource);
    const VersionBlock root = ReadBlock(data, 0, resource.size());
    // 52 bytes is the size of the fixed part, so the fields read below, up to offset 40, lie
    // inside the value.
    if (root.key != "VS_VERSION_INFO" || root.valueBytes < 52 ||
        data.U32(root.valueAt) != 0xFEEF04BD)
        Malformed("no VS_VERSION_INFO with its fixed part");
    VersionInfo info;
    const std::size_t fixed = root.valueAt;
    info.fileVersion = VersionOf(data.U32(fixed + 8), data.U32(fixed + 12));
    info.productVersion = VersionOf(data.U32(fixed + 16), data.U32(fixed + 20));
    info.fileOs = data.U32(fixed + 32);
    info.fileType = data.U32(fixed + 36);
    for (const VersionBlock& child : root.children) {
        if (child.key == "StringFileInfo") {
            for (const VersionBlock& table : child.children)
                for (const VersionBlock& text : table.children)
                    info.strings[table.key][text.key] =
                        Utf8(data.Text(text.valueAt, text.valueAt + text.valueBytes));
        } else if (child.key == "VarFileInfo") {
            for (const VersionBlock& var : child.children)
                if (var.key == "Translation")
                    for (std::size_t at = var.valueAt; at + 4 <= var.valueAt + var.valueBytes;
                         at += 4)
                        info.translations.emplace_back(data.U16(at), data.U16(at + 2));
        }
    }
    return info;
}

std::vector<IconEntry> ParseIconGroup(const Bytes& resource) {
    const Reader data(resource);
    // The second word is 1 for icons; cursor groups have 2.
    if (data.U16(0) != 0 || data.U16(2) != 1)
        Malformed("not an icon group");
    std::vector<IconEntry> entries;
    const std::uint32_t count = data.U16(4);
    for (std::uint32_t index = 0; index < count; ++index) {
        // Entries are 14 bytes after a 6-byte header, so the second starts at 20. A count too
        // large for the data ends in Reader's exception.
        const std::size_t at = 6 + 14 * index;
        entries.push_back({static_cast<int>(data.U8(at)), static_cast<int>(data.U8(at + 1)),
                           static_cast<int>(data.U8(at + 2)), static_cast<int>(data.U16(at + 4)),
                           static_cast<int>(data.U16(at + 6)), data.U32(at + 8),
                           static_cast<std::uint16_t>(data.U16(at + 12))});
    }
    return entries;
}

IconBitmap ParseIconBitmap(const Bytes& resource) {
    const Reader data(resource);
    // The header's first field is its own size, so a picture stored as PNG is refused here.
    if (data.U32(0) != 40)
        Malformed("an icon picture without a BITMAPINFOHEADER");
    return {static_cast<int>(data.U32(4)), static_cast<int>(data.U32(8)),
            static_cast<int>(data.U16(12)), static_cast<int>(data.U16(14)), data.U32(32)};
}

} // namespace peres
