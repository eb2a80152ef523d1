#include "SoundTheme.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace winmm {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::filesystem::path> dataFolders() {
    std::vector<std::filesystem::path> folders;
    const std::string userData = variable("XDG_DATA_HOME");
    if (!userData.empty())
        folders.emplace_back(userData);
    else if (!variable("HOME").empty())
        folders.push_back(std::filesystem::path(variable("HOME")) / ".local" / "share");
    const std::string systemData = variable("XDG_DATA_DIRS");
    std::istringstream list(systemData.empty() ? "/usr/local/share:/usr/share" : systemData);
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty())
            folders.emplace_back(folder);
    return folders;
}

bool isReadable(const std::filesystem::path& path) {
    return access(path.c_str(), R_OK) == 0;
}

} // namespace

std::optional<std::filesystem::path> findThemeSound(const std::string& event) {
    constexpr std::array<const char*, 3> kExtensions = {".oga", ".ogg", ".wav"};
    const std::vector<std::filesystem::path> folders = dataFolders();
    for (std::string name = event; !name.empty();) {
        for (const std::filesystem::path& folder : folders) {
            const std::filesystem::path base = folder / "sounds" / "freedesktop" / "stereo" / name;
            if (isReadable(base.string() + ".disabled"))
                return std::nullopt;
            for (const char* extension : kExtensions) {
                std::filesystem::path file = base.string() + extension;
                if (isReadable(file))
                    return file;
            }
        }
        const std::size_t dash = name.rfind('-');
        name.resize(dash == std::string::npos ? 0 : dash);
    }
    return std::nullopt;
}

} // namespace winmm
