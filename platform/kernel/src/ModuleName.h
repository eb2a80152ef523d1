// How a platform module name becomes the path of a shared object, and what a failed load
// reports: pure functions, so the rules are testable without loading anything.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "windef.h"

namespace kernel {

// The shared object's file name for a platform module name. "icmp.dll", "ICMP.DLL" and "icmp"
// all give "icmp.so": the name is lowered to ASCII lower case, since the platform's file names
// are case-insensitive. Any other extension stays and gets ".so" after it ("a.b" -> "a.b.so").
// Nothing for a null or empty name, for a bare ".dll", or for a path: only the program's own
// modules are loaded, and only by bare name.
std::optional<std::string> moduleFileName(const char* moduleName);

// The folders a module is looked for in, in order: the executable's own folder, then the
// private library folder, given relative to the executable's folder ("../lib/pingmon").
std::vector<std::filesystem::path>
moduleSearchFolders(const std::filesystem::path& exeFolder,
                    const std::filesystem::path& privateLibFromExe);

// The last error for a module file that is there but does not load, from the loader's message,
// as the platform reports such a load: ERROR_PROC_NOT_FOUND for a symbol that nothing
// defines, ERROR_MOD_NOT_FOUND for a library it needs that is not there, otherwise
// ERROR_BAD_EXE_FORMAT (not a shared object, another architecture).
DWORD moduleLoadError(std::string_view loaderMessage);

} // namespace kernel
