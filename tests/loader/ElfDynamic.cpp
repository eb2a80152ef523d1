/*
 * Reads the section headers of a 64-bit ELF file one at a time, and collects needed libraries and
 * search folders from the entries of its dynamic section. Those entries hold only offsets into a
 * string table, so that table's header is read first and each text is then fetched from the file.
 * A header that can't be read gives no result at all, while an unreadable dynamic entry just ends
 * the walk through its section.
 */
#include "ElfDynamic.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>

namespace loader_test {
namespace {

// Reads only the parts asked for: built files with debug information are large.
template <typename T>
bool readAt(std::ifstream& file, std::uint64_t offset, T& value) {
    file.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(file.read(reinterpret_cast<char*>(&value), sizeof value));
}

std::string textAt(std::ifstream& file, std::uint64_t offset) {
    file.seekg(static_cast<std::streamoff>(offset));
    std::string text;
    std::getline(file, text, '\0');
    return text;
}

// "/a::/b" gives "/a", "" and "/b", and an empty text gives one empty entry. Empty entries must
// survive, because the loader takes them as the current folder.
std::vector<std::string> splitEntries(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        entries.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            return entries;
        start = colon + 1;
    }
}

} // namespace

std::optional<DynamicSection> readDynamicSection(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    DynamicSection found;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!readAt(file, header.e_shoff + i * header.e_shentsize, section))
            return std::nullopt;
        if (section.sh_type != SHT_DYNAMIC)
            continue;
        Elf64_Shdr strings{};
        // For a dynamic section, sh_link is the index of the section holding its strings.
        if (!readAt(file, header.e_shoff + section.sh_link * header.e_shentsize, strings))
            return std::nullopt;
        for (std::uint64_t at = section.sh_offset;
             at + sizeof(Elf64_Dyn) <= section.sh_offset + section.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            // DT_NULL ends the list even when the section has room for more entries.
            if (!readAt(file, at, entry) || entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_NEEDED) {
                found.needed.push_back(textAt(file, strings.sh_offset + entry.d_un.d_val));
            } else if (entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH) {
                for (auto& folder :
                     splitEntries(textAt(file, strings.sh_offset + entry.d_un.d_val)))
                    found.searchPath.push_back(std::move(folder));
            }
        }
    }
    return found;
}

// The slash is part of the test, so "$ORIGINAL/lib" is refused; so are an empty entry and a
// relative one such as "lib".
bool isFixedSearchEntry(const std::string& entry) {
    return entry.starts_with('/') || entry == "$ORIGIN" || entry.starts_with("$ORIGIN/") ||
           entry == "${ORIGIN}" || entry.starts_with("${ORIGIN}/");
}

} // namespace loader_test
