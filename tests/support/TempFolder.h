// A fresh folder of the test's own under the system's temporary folder, removed with all it
// holds when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempFolder {
public:
    // `prefix` starts the folder's name, so that a leftover shows whose it was. `parent` is
    // the system's temporary folder unless given. Throws std::runtime_error when no folder can
    // be made.
    explicit TempFolder(const std::string& prefix = "pingmon-test",
                        const std::filesystem::path& parent = {});
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` (UTF-8) inside the folder, as UTF-8 text, as the run-time library's
    // file names are.
    std::string operator/(const std::string& name) const;

private:
    std::filesystem::path path_;
};

} // namespace testsupport
