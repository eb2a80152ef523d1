// The desktop's sound theme: the file an event's sound is in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace winmm {

// The theme's sound for the event ("bell", "dialog-warning"), when it has one. An event the
// theme lacks falls back on its less specific names ("dialog-warning", then "dialog"); an event
// the theme marks as disabled has none. The theme is the freedesktop one, looked for in the
// user's data folder and then the system's ($XDG_DATA_HOME, $XDG_DATA_DIRS).
//
// What is found is kept and reused while the theme stays the same: while those variables name
// the same folders and the theme's folder in each of them is unchanged (a few stat calls, not
// a search of every folder for every name and extension).
std::optional<std::filesystem::path> findThemeSound(const std::string& event);

// How many times the theme's folders have been searched so far in this process.
std::uint64_t themeSearches();

} // namespace winmm
