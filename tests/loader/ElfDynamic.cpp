#include "ElfDynamic.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace loader_test {
namespace {

template <typename T>
bool readAt(const std::vector<char>& bytes, std::size_t offset, T& value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof value)
        return false;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return true;
}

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

std::optional<DynamicSection> readDynamicSection(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(stream),
                                  std::istreambuf_iterator<char>()};
    Elf64_Ehdr header{};
    if (!readAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    DynamicSection found;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!readAt(bytes, header.e_shoff + i * header.e_shentsize, section))
            return std::nullopt;
        if (section.sh_type != SHT_DYNAMIC)
            continue;
        Elf64_Shdr strings{};
        if (!readAt(bytes, header.e_shoff + section.sh_link * header.e_shentsize, strings))
            return std::nullopt;
        const auto text = [&](Elf64_Xword offset) {
            const std::size_t at = strings.sh_offset + offset;
            if (at >= bytes.size())
                return std::string();
            return std::string(bytes.data() + at, strnlen(bytes.data() + at, bytes.size() - at));
        };
        for (std::size_t at = section.sh_offset;
             at + sizeof(Elf64_Dyn) <= section.sh_offset + section.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            if (!readAt(bytes, at, entry) || entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_NEEDED)
                found.needed.push_back(text(entry.d_un.d_val));
            else if (entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH)
                for (auto& folder : splitEntries(text(entry.d_un.d_val)))
                    found.searchPath.push_back(std::move(folder));
        }
    }
    return found;
}

bool isFixedSearchEntry(const std::string& entry) {
    return entry.starts_with('/') || entry == "$ORIGIN" || entry.starts_with("$ORIGIN/") ||
           entry == "${ORIGIN}" || entry.starts_with("${ORIGIN}/");
}

} // namespace loader_test
