/*
 * Finds an event's sound by probing the theme folders for files with the event's name, and
 * remembers each answer, including that there is none. Each lookup runs under one lock: it rereads
 * the variables, rebuilds the folder list if they changed, compares every folder with its recorded
 * state, and only then consults the remembered answers. That order matters, since either kind of
 * change empties them.
 */
#include "SoundTheme.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace winmm {

namespace {

// An unset variable reads the same as an empty one, so both get the defaults in dataFolders.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The variables that name the data folders, as they read now.
std::array<std::string, 3> folderVariables() {
    return {variable("XDG_DATA_HOME"), variable("HOME"), variable("XDG_DATA_DIRS")};
}

// The order is the search order, the user's folder first. With only HOME=/home/u set, it gives
// /home/u/.local/share, /usr/local/share and /usr/share.
std::vector<std::filesystem::path> dataFolders(const std::array<std::string, 3>& variables) {
    const auto& [userData, home, systemData] = variables;
    std::vector<std::filesystem::path> folders;
    if (!userData.empty())
        folders.emplace_back(userData);
    else if (!home.empty())
        folders.push_back(std::filesystem::path(home) / ".local" / "share");
    std::istringstream list(systemData.empty() ? "/usr/local/share:/usr/share" : systemData);
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty())
            folders.emplace_back(folder);
    return folders;
}

bool isReadable(const std::filesystem::path& path) {
    return access(path.c_str(), R_OK) == 0;
}

// The name is the outer loop, so a specific name in the last folder wins over a shorter name in
// the first.
std::optional<std::filesystem::path>
searchTheme(const std::vector<std::filesystem::path>& themeFolders, const std::string& event) {
    constexpr std::array<const char*, 3> kExtensions = {".oga", ".ogg", ".wav"};
    for (std::string name = event; !name.empty();) {
        for (const std::filesystem::path& folder : themeFolders) {
            const std::string base = (folder / name).string();
            // Tested before the folder's sound files, so the mark wins over a sound beside it. It
            // ends the whole search: neither later folders nor shorter names are tried.
            if (isReadable(base + ".disabled"))
                return std::nullopt;
            for (const char* extension : kExtensions) {
                std::filesystem::path file = base + extension;
                if (isReadable(file))
                    return file;
            }
        }
        const std::size_t dash = name.rfind('-');
        // "dialog-warning" is cut at index 6 to "dialog"; that has no dash, so it becomes empty
        // and the loop ends.
        name.resize(dash == std::string::npos ? 0 : dash);
    }
    return std::nullopt;
}

// A folder as it stands: a file added, removed or renamed in it changes its modification
// time (and, on most file systems, its size). A missing folder is all zeros.
struct FolderState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FolderState& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

FolderState folderState(const std::filesystem::path& folder) {
    struct stat status {};
    // A folder that stays missing keeps comparing equal to the zero state, so it does not empty
    // the cache.
    if (::stat(folder.c_str(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

class ThemeCache {
public:
    std::optional<std::filesystem::path> find(const std::string& event) {
        const std::lock_guard lock(mutex_);
        std::array<std::string, 3> variables = folderVariables();
        if (variables != variables_) {
            variables_ = std::move(variables);
            themeFolders_.clear();
            for (const std::filesystem::path& folder : dataFolders(variables_))
                themeFolders_.push_back(folder / "sounds" / "freedesktop" / "stereo");
            states_.assign(themeFolders_.size(), FolderState{});
            found_.clear();
        }
        // States are taken before the search, so a folder changed during it is compared with its
        // older state next time. The loop does not stop at the first change, which keeps every
        // state current.
        for (std::size_t i = 0; i < themeFolders_.size(); ++i) {
            FolderState now = folderState(themeFolders_[i]);
            if (!(now == states_[i])) {
                states_[i] = now;
                found_.clear();
            }
        }
        const auto known = found_.find(event);
        if (known != found_.end())
            return known->second;
        ++searches_;
        // An empty result is stored too, so an event without a sound is not searched for again
        // until something changes.
        return found_[event] = searchTheme(themeFolders_, event);
    }

    std::uint64_t searches() {
        const std::lock_guard lock(mutex_);
        return searches_;
    }

private:
    std::mutex mutex_;
    // Unset until the first lookup: no variable reads as a null string.
    std::array<std::string, 3> variables_{"\n", "\n", "\n"};
    std::vector<std::filesystem::path> themeFolders_;
    std::vector<FolderState> states_;
    std::map<std::string, std::optional<std::filesystem::path>> found_;
    std::uint64_t searches_ = 0;
};

// The process's cache, never destroyed: a sound may be asked for while the process exits.
ThemeCache& themeCache() {
    static ThemeCache* const cache = new ThemeCache();
    return *cache;
}

} // namespace

std::optional<std::filesystem::path> findThemeSound(const std::string& event) {
    return themeCache().find(event);
}

std::uint64_t themeSearches() {
    return themeCache().searches();
}

} // namespace winmm
