// Where the loader looks for the program's libraries: only in fixed folders or beside the
// files themselves, in the build tree and in an installed copy, and never in the current
// folder, where anyone may have planted a library under a needed name.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ElfDynamic.h"
#include "PrivateNetwork.h"
#include "Subprocess.h"
#include "TempFolder.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

using testsupport::TempFolder;

// The installed program, as `cmake --install` lays it out under a prefix of the test's own.
struct InstalledCopy {
    TempFolder prefix;
    bool installed = testnet::runCommand(
        {CMAKE_COMMAND, "--install", PROJECT_BINARY_DIR, "--prefix", prefix.path().string()});
    fs::path privateFolder() const { return prefix.path() / PINGMON_PRIVATE_LIBDIR; }
    fs::path program() const { return prefix.path() / PINGMON_INSTALL_BINDIR / "pingmon"; }
};

// The ELF files under the folder with their dynamic sections, each read once as it is met:
// other tests make and remove folders of their own in bin/ meanwhile, so a file or a folder
// may be gone by the time it would be read again, and a folder that vanishes mid-walk is
// skipped rather than ending the walk.
std::vector<std::pair<fs::path, loader_test::DynamicSection>> elfFilesUnder(const fs::path& root) {
    std::vector<std::pair<fs::path, loader_test::DynamicSection>> files;
    std::error_code error;
    for (fs::directory_iterator at(root, error), end; !error && at != end; at.increment(error)) {
        std::error_code ignored;
        if (at->is_symlink(ignored))
            continue;
        if (at->is_directory(ignored)) {
            auto below = elfFilesUnder(at->path());
            files.insert(files.end(), below.begin(), below.end());
        } else if (at->is_regular_file(ignored)) {
            if (auto dynamic = loader_test::readDynamicSection(at->path()))
                files.emplace_back(at->path(), std::move(*dynamic));
        }
    }
    return files;
}

void expectOnlyFixedSearchEntries(
    const std::vector<std::pair<fs::path, loader_test::DynamicSection>>& files) {
    for (const auto& [file, dynamic] : files)
        for (const std::string& entry : dynamic.searchPath)
            EXPECT_TRUE(loader_test::isFixedSearchEntry(entry))
                << file << " searches \"" << entry << "\"";
}

bool contains(const std::vector<std::pair<fs::path, loader_test::DynamicSection>>& files,
              const std::string& name) {
    for (const auto& [file, dynamic] : files)
        if (file.filename() == name)
            return true;
    return false;
}

TEST(SearchPath, EveryBuiltFileNamesOnlyFixedFoldersOrItsOwn) {
    const auto files = elfFilesUnder(fs::path(PROJECT_BINARY_DIR) / "bin");
    for (const char* name : {"pingmon", "icmp.so", "sound-output.so", "libpingmon_kernel-0.so",
                             "icmp-raw-socket", "kernel_load_probe", "monitor_startup_tests"})
        EXPECT_TRUE(contains(files, name)) << name << " was not looked at";
    expectOnlyFixedSearchEntries(files);
}

TEST(SearchPath, EveryInstalledFileNamesOnlyFixedFoldersOrItsOwn) {
    const InstalledCopy copy;
    ASSERT_TRUE(copy.installed);
    const auto files = elfFilesUnder(copy.prefix.path());
    for (const fs::path& expected :
         {copy.program(), copy.privateFolder() / "icmp.so",
          copy.privateFolder() / "sound-output.so", copy.privateFolder() / "libpingmon_kernel-0.so",
          copy.privateFolder() / "icmp-raw-socket"})
        EXPECT_TRUE(fs::is_regular_file(expected)) << expected;
    expectOnlyFixedSearchEntries(files);

    // The helper may hold a capability, and the loader then ignores $ORIGIN: it has no search
    // path and needs none of the program's own libraries.
    const auto helper = loader_test::readDynamicSection(copy.privateFolder() / "icmp-raw-socket");
    ASSERT_TRUE(helper);
    EXPECT_TRUE(helper->searchPath.empty());
    for (const std::string& needed : helper->needed) {
        EXPECT_FALSE(fs::exists(copy.privateFolder() / needed)) << needed;
        EXPECT_FALSE(needed.starts_with("libstdc++")) << needed;
    }
}

// The sound libraries are the sound module's alone, loaded with the first sound: a program
// that never sounds neither maps nor relocates them.
TEST(SearchPath, OnlyTheSoundModuleNeedsTheSoundLibraries) {
    const InstalledCopy copy;
    ASSERT_TRUE(copy.installed);
    const fs::path built = fs::path(PROJECT_BINARY_DIR) / "bin";
    const auto isSoundLibrary = [](const std::string& name) {
        return name.starts_with("libasound") || name.starts_with("libvorbis") ||
               name.starts_with("libogg");
    };
    for (const fs::path& program : {built / "pingmon", copy.program()}) {
        const auto dynamic = loader_test::readDynamicSection(program);
        ASSERT_TRUE(dynamic) << program;
        for (const std::string& needed : dynamic->needed)
            EXPECT_FALSE(isSoundLibrary(needed)) << program << " needs " << needed;
    }
    for (const fs::path& module :
         {built / "sound-output.so", copy.privateFolder() / "sound-output.so"}) {
        const auto dynamic = loader_test::readDynamicSection(module);
        ASSERT_TRUE(dynamic) << module;
        const std::set<std::string> needed(dynamic->needed.begin(), dynamic->needed.end());
        EXPECT_TRUE(needed.contains("libasound.so.2")) << module;
        EXPECT_TRUE(needed.contains("libvorbisfile.so.3")) << module;
    }
}

// What a file needs, all the way down, as the loader resolves it (ldd), and what it names
// itself: the names a library could be planted under.
std::set<std::string> neededNames(const fs::path& file) {
    std::set<std::string> names;
    if (const auto dynamic = loader_test::readDynamicSection(file))
        names.insert(dynamic->needed.begin(), dynamic->needed.end());
    const std::string command = "ldd '" + file.string() + "'";
    const std::unique_ptr<FILE, int (*)(FILE*)> listing(::popen(command.c_str(), "r"), ::pclose);
    if (!listing)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, listing.get()) != nullptr) {
        std::string text(line);
        const auto start = text.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        const auto arrow = text.find(" => ");
        const std::string name =
            arrow != std::string::npos
                ? text.substr(start, arrow - start)
                : fs::path(text.substr(start, text.find(' ', start) - start)).filename().string();
        if (!name.empty() && !name.starts_with("linux-vdso"))
            names.insert(name);
    }
    return names;
}

std::string mappedFiles(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

// Starts the program offscreen from `folder`, waits until it has come up (its echo library
// is mapped: the window has been created), and reports whatever it mapped from the folder.
void expectNothingLoadedFrom(const fs::path& program, const fs::path& folder) {
    testsupport::ProcessOptions options;
    options.argv = {program.string()};
    options.environment = testsupport::EnvironmentWithout({"LD_", "QT_QPA_PLATFORM="});
    options.environment->push_back("QT_QPA_PLATFORM=offscreen");
    options.workingFolder = folder;
    options.output = testsupport::Stream::Inherit;
    options.errors = testsupport::Stream::Inherit;
    std::string whyNot;
    const std::unique_ptr<testsupport::Subprocess> child =
        testsupport::Subprocess::Start(options, whyNot);
    ASSERT_NE(child, nullptr) << whyNot;

    bool cameUp = false;
    bool ended = false;
    std::string maps;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!cameUp && !ended && std::chrono::steady_clock::now() < deadline) {
        ended = child->Ended().has_value();
        maps = mappedFiles(child->pid());
        cameUp = maps.find("/icmp.so\n") != std::string::npos &&
                 maps.find("libQt6Widgets") != std::string::npos;
        if (!cameUp)
            std::this_thread::sleep_for(50ms);
    }
    child->Kill();
    EXPECT_TRUE(cameUp) << program << (ended ? " ended" : " did not come up");
    EXPECT_EQ(maps.find(folder.string() + "/"), std::string::npos) << maps;
    EXPECT_FALSE(fs::exists(folder / "planted-library-loaded"));
}

TEST(SearchPath, LibrariesPlantedInTheCurrentFolderAreNeverLoaded) {
    // A network where the echo library can open its socket, so that the window comes up.
    REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
    ASSERT_TRUE(testnet::allowDatagramPing(true));
    const InstalledCopy copy;
    ASSERT_TRUE(copy.installed);
    const fs::path built = fs::path(PROJECT_BINARY_DIR) / "bin" / "pingmon";
    for (const fs::path& program : {built, copy.program()}) {
        SCOPED_TRACE(program.string());
        std::set<std::string> names = neededNames(program);
        const fs::path library = program.parent_path().parent_path() / PINGMON_PRIVATE_LIBDIR;
        for (const char* moduleName : {"icmp.so", "sound-output.so"}) {
            for (const fs::path& module :
                 {program.parent_path() / moduleName, library / moduleName})
                if (fs::exists(module))
                    names.merge(neededNames(module));
            names.insert(moduleName);
        }
        for (const char* name : {"libQt6Core.so.6", "libvorbisfile.so.3", "libpingmon_kernel-0.so"})
            EXPECT_TRUE(names.contains(name)) << name;

        const TempFolder folder;
        ASSERT_FALSE(folder.path().empty());
        for (const std::string& name : names)
            fs::copy_file(PLANTED_LIBRARY, folder.path() / name);
        expectNothingLoadedFrom(program, folder.path());
    }
}

} // namespace
