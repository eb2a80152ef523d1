#include "ModuleName.h"

#include "winerror.h"

#include <algorithm>

namespace kernel {
namespace {

constexpr std::string_view platformSuffix = ".dll";
constexpr std::string_view sharedObjectSuffix = ".so";

// Not std::tolower: its result depends on the locale, and bytes above 0x7f must stay as they
// are.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string> moduleFileName(const char* moduleName) {
    if (moduleName == nullptr) {
        return std::nullopt;
    }
    std::string name(moduleName);
    if (name.find_first_of("/\\") != std::string::npos) {
        return std::nullopt;
    }
    std::ranges::transform(name, name.begin(), asciiLower);
    // Needs the lowered name to match "ICMP.DLL"; one suffix is cut, so "a.dll.dll" gives
    // "a.dll.so".
    if (name.ends_with(platformSuffix)) {
        name.resize(name.size() - platformSuffix.size());
    }
    // Checked after the cut, or ".dll" would become ".so".
    if (name.empty()) {
        return std::nullopt;
    }
    return name.append(sharedObjectSuffix);
}

std::vector<std::filesystem::path>
moduleSearchFolders(const std::filesystem::path& exeFolder,
                    const std::filesystem::path& privateLibFromExe) {
    // Folds ".." without resolving symlinks: "/opt/bin" with "../lib/pingmon" gives
    // "/opt/lib/pingmon".
    return {exeFolder, (exeFolder / privateLibFromExe).lexically_normal()};
}

DWORD moduleLoadError(std::string_view loaderMessage) {
    // The C library's loader words these two the same on every release.
    if (loaderMessage.find("undefined symbol") != std::string_view::npos) {
        return ERROR_PROC_NOT_FOUND;
    }
    if (loaderMessage.find("cannot open shared object file") != std::string_view::npos) {
        return ERROR_MOD_NOT_FOUND;
    }
    return ERROR_BAD_EXE_FORMAT;
}

} // namespace kernel
