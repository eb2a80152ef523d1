// Where a module is looked for: a copy of the load probe runs in a folder tree of the test's
// own, laid out as an installed program, with tagged copies of one module in its folders.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Subprocess.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs the program in workingDir with LD_LIBRARY_PATH set to libraryPath, and returns what it
// printed on stdout.
std::string runIn(const fs::path& program, const fs::path& workingDir, const std::string& arg,
                  const fs::path& libraryPath) {
    testsupport::ProcessOptions options;
    options.argv = {program.string(), arg};
    // The inherited entry is removed first, so that the child sees exactly one LD_LIBRARY_PATH,
    // the one added next.
    options.environment = testsupport::EnvironmentWithout({"LD_LIBRARY_PATH="});
    options.environment->push_back("LD_LIBRARY_PATH=" + libraryPath.string());
    options.workingFolder = workingDir;
    options.errors = testsupport::Stream::Inherit;
    const testsupport::ProcessResult result =
        testsupport::RunProcess(options, std::chrono::seconds(60));
    // The reason for a failed run joins the output, so it shows up in the caller's comparison.
    std::string output = result.output + result.whyNot;
    if (!result.finished || result.exitCode != 0) {
        // The added text makes a crashed, hung or failing probe differ from each expected output,
        // even if it had already printed the right line.
        output += "(probe failed, exit " + std::to_string(result.exitCode) + ", signal " +
                  std::to_string(result.signal) + ")";
    }
    return output;
}

enum class Copy { None, Tagged, NotAModule };

// The folder is created even for Copy::None, so such a case tests a folder without the module, not
// a missing folder.
void place(Copy copy, const char* taggedModule, const fs::path& folder) {
    fs::create_directories(folder);
    // Each copy has the same file name, the one "Probe.DLL" maps to; only the tag inside tells
    // them apart.
    const fs::path target = folder / "probe.so";
    if (copy == Copy::Tagged) {
        fs::copy_file(taggedModule, target);
    } else if (copy == Copy::NotAModule) {
        std::ofstream(target) << "not a shared object\n";
    }
}

struct SearchCase {
    const char* what;
    Copy exeFolder;
    Copy privateFolder;
    Copy currentFolder;
    Copy libraryPathFolder;
    const char* printed;
};

TEST(ModuleSearch, ExeFolderThenPrivateFolderNeverCwdOrLibraryPath) {
    // The tag printed names the folder that won. Error 126 means no searched folder had the file.
    // In the last case the text file in the exe folder ends the search with 193, although the
    // private folder holds a loadable copy.
    const SearchCase cases[] = {
        {"every folder has it", Copy::Tagged, Copy::Tagged, Copy::Tagged, Copy::Tagged, "exe\n"},
        {"exe folder lacks it", Copy::None, Copy::Tagged, Copy::Tagged, Copy::Tagged, "lib\n"},
        {"only cwd and LD_LIBRARY_PATH have it", Copy::None, Copy::None, Copy::Tagged, Copy::Tagged,
         "error 126\n"},
        {"the first copy found does not load", Copy::NotAModule, Copy::Tagged, Copy::None,
         Copy::None, "error 193\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case: copies left from an earlier one would change the result, and
        // copy_file fails when its target exists.
        const testsupport::TempFolder tree("pingmon-kernel");
        const fs::path bin = tree.path() / "bin";
        const fs::path cwd = tree.path() / "cwd";
        const fs::path libraryPath = tree.path() / "env";
        fs::create_directories(bin);
        fs::create_directories(cwd);
        const fs::path probe = bin / "kernel_load_probe";
        // The probe is copied because the search starts from the folder of the running executable,
        // which must be this tree's bin.
        fs::copy_file(KERNEL_LOAD_PROBE, probe);
        fs::permissions(probe, fs::perms::owner_all);
        place(c.exeFolder, KERNEL_PROBE_EXE, bin);
        place(c.privateFolder, KERNEL_PROBE_LIB, bin / PINGMON_PRIVATE_LIBDIR_FROM_EXE);
        place(c.currentFolder, KERNEL_PROBE_CWD, cwd);
        place(c.libraryPathFolder, KERNEL_PROBE_ENV, libraryPath);

        // The probe runs with cwd as its working folder and libraryPath in its environment, so a
        // loader that consulted either would print "cwd" or "env" in the third case.
        EXPECT_EQ(runIn(probe, cwd, "Probe.DLL", libraryPath), c.printed);
    }
}

} // namespace
