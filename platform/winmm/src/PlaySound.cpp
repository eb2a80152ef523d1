// Named sounds (mmsystem.h) and the default beep (winuser.h's MessageBeep), through the
// process's sound player.
#include "mmsystem.h"

#include <strings.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "SoundModule.h"
#include "SoundTheme.h"
#include "winuser.h"

namespace {

// The desktop's default beep and alert.
constexpr const char* kDefaultEvent = "bell";

// The platform's sound aliases and the desktop theme's events that sound the same.
constexpr std::array<std::pair<const char*, const char*>, 8> kAliasEvents{{
    {"SystemDefault", "bell"},
    {".Default", "bell"},
    {"SystemAsterisk", "dialog-information"},
    {"SystemExclamation", "dialog-warning"},
    {"SystemHand", "dialog-error"},
    {"SystemQuestion", "dialog-question"},
    {"SystemStart", "service-login"},
    {"SystemExit", "service-logout"},
}};

const char* themeEvent(const char* name) {
    for (const auto& [alias, event] : kAliasEvents) {
        if (strcasecmp(name, alias) == 0)
            return event;
    }
    return name;
}

std::filesystem::path executableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

bool isReadableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), R_OK) == 0;
}

// The absolute path of the sound file of that name, when there is one.
std::optional<std::filesystem::path> findSoundFile(const char* name) {
    const std::filesystem::path file(name);
    if (file.is_absolute())
        return isReadableFile(file) ? std::optional(file) : std::nullopt;
    std::error_code error;
    const std::filesystem::path currentFolder = std::filesystem::current_path(error);
    const std::filesystem::path exeFolder = executableFolder();
    for (const std::filesystem::path& folder :
         {currentFolder, exeFolder, exeFolder / PINGMON_DATADIR_FROM_EXE}) {
        if (folder.empty())
            continue;
        const std::filesystem::path candidate = (folder / file).lexically_normal();
        if (isReadableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

// A name that reads as a file is never looked up as an event: the theme's events and the
// platform's aliases are bare words ("dialog-warning", "SystemHand", ".Default"), never a path
// ("/x/y.wav", "sounds/alarm") nor a name with an extension ("my-alarm.wav"), which would
// otherwise pick a theme sound of a shorter name ("my").
bool isFileName(const char* name) {
    return std::strpbrk(name, "/\\") != nullptr || std::filesystem::path(name).has_extension();
}

// The sound the name stands for as an event, as a file or as either (the event first), as the
// flags ask.
std::optional<std::filesystem::path> findNamed(const char* name, DWORD flags) {
    const bool asAlias = ((flags & SND_ALIAS) || !(flags & SND_FILENAME)) && !isFileName(name);
    const bool asFile = (flags & SND_FILENAME) || !(flags & SND_ALIAS);
    if (*name == '\0')
        return std::nullopt;
    std::optional<std::filesystem::path> found;
    if (asAlias)
        found = winmm::findThemeSound(themeEvent(name));
    if (!found && asFile)
        found = findSoundFile(name);
    return found;
}

// Plays the file on the voice through the output module, loaded with the first sound.
bool play(winmm::Voice voice, const std::filesystem::path& file, bool waitUntilEnd) {
    const winmm::SoundOutput* output = winmm::soundOutput();
    return output && output->play(voice, file.c_str(), waitUntilEnd);
}

} // namespace

extern "C" BOOL WINAPI PlaySoundA(LPCSTR pszSound, HMODULE /*hmod*/, DWORD fdwSound) {
    // Before the first sound the module is not loaded, and nothing plays that could be stopped.
    const winmm::SoundOutput* output = winmm::loadedSoundOutput();
    if (!pszSound) {
        if (output)
            output->stop(winmm::Voice::Named);
        return TRUE;
    }
    if (fdwSound & (SND_MEMORY | SND_LOOP))
        return FALSE;
    if (output) {
        if (!(fdwSound & SND_NOSTOP))
            output->stop(winmm::Voice::Named);
        else if (output->isPlaying(winmm::Voice::Named))
            return FALSE;
    }

    std::optional<std::filesystem::path> file = findNamed(pszSound, fdwSound);
    if (!file && !(fdwSound & SND_NODEFAULT))
        file = winmm::findThemeSound(kDefaultEvent);
    return file && play(winmm::Voice::Named, *file, !(fdwSound & SND_ASYNC)) ? TRUE : FALSE;
}

WINUSERAPI BOOL WINAPI MessageBeep(UINT /*uType*/) {
    const std::optional<std::filesystem::path> file = winmm::findThemeSound(kDefaultEvent);
    return file && play(winmm::Voice::Beep, *file, false) ? TRUE : FALSE;
}
