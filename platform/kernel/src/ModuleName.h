// How a platform module name becomes the path of a shared object: pure functions, so the
// rules are testable without loading anything.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

} // namespace kernel
