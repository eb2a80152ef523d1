#include "TempFolder.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

// create_directory reports a folder that was there already, so a random name that another test
// took is drawn again; it works alike on both systems.
TempFolder::TempFolder(const std::string& prefix, const fs::path& parent) {
    const fs::path base = parent.empty() ? fs::temp_directory_path() : parent;
    std::random_device seed;
    std::mt19937_64 draw(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / (prefix + "-" + std::to_string(draw() % 1'000'000'000));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate;
            fs::permissions(path_, fs::perms::owner_all, error); // only ours, as mkdtemp makes it
            return;
        }
        if (error)
            throw std::runtime_error("cannot make a folder in " + base.string() + ": " +
                                     error.message());
    }
    throw std::runtime_error("no free folder name in " + base.string());
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempFolder::operator/(const std::string& name) const {
    const std::u8string text =
        (path_ / fs::path(std::u8string(name.begin(), name.end()))).u8string();
    return std::string(text.begin(), text.end());
}

} // namespace testsupport
