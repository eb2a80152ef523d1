// What a 64-bit ELF file's dynamic section asks of the loader: the libraries it needs and the
// folders it names to find them in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace loader_test {

struct DynamicSection {
    std::vector<std::string> needed; // DT_NEEDED, in order
    // The entries of DT_RUNPATH and DT_RPATH as written, empty ones kept.
    std::vector<std::string> searchPath;
};

// Nothing when the file is no 64-bit ELF file; an empty section for one without dynamic
// linking.
std::optional<DynamicSection> readDynamicSection(const std::filesystem::path& path);

// True for an entry the loader resolves the same from any current folder: an absolute folder,
// or one relative to the file's own ($ORIGIN).
bool isFixedSearchEntry(const std::string& entry);

} // namespace loader_test
