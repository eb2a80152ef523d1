// Named sounds (mmsystem.h) and the default beep (winuser.h's MessageBeep), through the
// process's sound context.
#include "mmsystem.h"

#include <strings.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "SoundContext.h"
#include "winuser.h"

namespace {

// Sounds of PlaySoundA share one id, so a new one can stop the one before; beeps have their
// own and play over them.
constexpr std::uint32_t kPlaySoundId = 1;
constexpr std::uint32_t kBeepId = 2;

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

int play(const ca_proplist& properties, bool waitUntilEnd) {
    winmm::SoundContext& sounds = winmm::SoundContext::process();
    return waitUntilEnd ? sounds.playToEnd(kPlaySoundId, properties)
                        : sounds.start(kPlaySoundId, properties);
}

int playEvent(const char* event, bool waitUntilEnd) {
    const winmm::SoundProperties properties = winmm::makeSoundProperties();
    if (!properties || ca_proplist_sets(properties.get(), CA_PROP_EVENT_ID, event) != CA_SUCCESS)
        return CA_ERROR_OOM;
    return play(*properties, waitUntilEnd);
}

// Plays the name as an event, as a file or as either (the event first), as the flags ask.
int playNamed(const char* name, DWORD flags) {
    const bool asAlias = (flags & SND_ALIAS) || !(flags & SND_FILENAME);
    const bool asFile = (flags & SND_FILENAME) || !(flags & SND_ALIAS);
    const winmm::SoundProperties properties = winmm::makeSoundProperties();
    if (!properties)
        return CA_ERROR_OOM;
    bool anything = false;
    if (asAlias && *name != '\0')
        anything |=
            ca_proplist_sets(properties.get(), CA_PROP_EVENT_ID, themeEvent(name)) == CA_SUCCESS;
    if (asFile && *name != '\0') {
        if (const std::optional<std::filesystem::path> file = findSoundFile(name))
            anything |= ca_proplist_sets(properties.get(), CA_PROP_MEDIA_FILENAME, file->c_str()) ==
                        CA_SUCCESS;
    }
    return anything ? play(*properties, !(flags & SND_ASYNC)) : CA_ERROR_NOTFOUND;
}

} // namespace

extern "C" BOOL WINAPI PlaySoundA(LPCSTR pszSound, HMODULE /*hmod*/, DWORD fdwSound) {
    winmm::SoundContext& sounds = winmm::SoundContext::process();
    if (!pszSound) {
        sounds.stop(kPlaySoundId);
        return TRUE;
    }
    if (fdwSound & (SND_MEMORY | SND_LOOP))
        return FALSE;
    if (!(fdwSound & SND_NOSTOP))
        sounds.stop(kPlaySoundId);
    else if (sounds.isPlaying(kPlaySoundId))
        return FALSE;

    int result = playNamed(pszSound, fdwSound);
    // libcanberra says "not found" also when there is no sound device: then the default fails
    // the same way, at once.
    if (result == CA_ERROR_NOTFOUND && !(fdwSound & SND_NODEFAULT))
        result = playEvent(kDefaultEvent, !(fdwSound & SND_ASYNC));
    return result == CA_SUCCESS ? TRUE : FALSE;
}

WINUSERAPI BOOL WINAPI MessageBeep(UINT /*uType*/) {
    const winmm::SoundProperties properties = winmm::makeSoundProperties();
    if (!properties ||
        ca_proplist_sets(properties.get(), CA_PROP_EVENT_ID, kDefaultEvent) != CA_SUCCESS)
        return FALSE;
    return winmm::SoundContext::process().start(kBeepId, *properties) == CA_SUCCESS ? TRUE : FALSE;
}
