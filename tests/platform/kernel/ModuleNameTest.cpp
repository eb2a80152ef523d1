/*
 * Checks the rules for finding a module and explaining a failed load, using tables of plain values
 * without loading anything. A platform name is first turned into a shared object's file name or
 * refused, the folders to search are then given in order, and a loader's message is finally
 * reduced to a platform error code. The tests share no state, and a trace in each table loop names
 * the failing row.
 */
#include "ModuleName.h"
#include "winerror.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct NameCase {
    const char* platformName;
    // Holds nullopt when the name must be refused, which is distinct from any file name.
    std::optional<std::string> fileName;
};

TEST(ModuleName, MapsPlatformNamesToSharedObjects) {
    // Letters are lowered, one trailing .dll is dropped and .so is added: My.Module.DLL becomes
    // my.module.so, and icmp.dll.dll loses only its last suffix. Names with a slash or backslash
    // are refused, as are those with nothing before the suffix.
    const NameCase cases[] = {
        {"icmp.dll", "icmp.so"},
        {"ICMP.DLL", "icmp.so"},
        {"Icmp.Dll", "icmp.so"},
        {"icmp", "icmp.so"},
        {"ICMP", "icmp.so"},
        {"icmp.drv", "icmp.drv.so"},
        {"My.Module.DLL", "my.module.so"},
        {"icmp.dll.dll", "icmp.dll.so"},
        {"icmpdll", "icmpdll.so"}, // no dot: not the suffix
        {"icmp.dl", "icmp.dl.so"}, // nearly the suffix
        {"\xC4Z.dll", "\xC4z.so"}, // bytes above ASCII stay as they are
        {"icmp.so", "icmp.so.so"}, // a Linux name is just another extension
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {".dll", std::nullopt},
        {".DLL", std::nullopt},
        {"/usr/lib/icmp.dll", std::nullopt},
        {"sub/icmp.dll", std::nullopt},
        {"./icmp", std::nullopt},
        {"..\\icmp.dll", std::nullopt},
        {"C:\\Windows\\icmp.dll", std::nullopt},
        {"icmp.dll/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platformName ? c.platformName : "(null)");
        EXPECT_EQ(kernel::moduleFileName(c.platformName), c.fileName);
    }
}

TEST(ModuleName, SearchesTheExeFolderThenThePrivateFolder) {
    using Path = std::filesystem::path;
    // Order counts, as vectors compare element by element. Path equality is textual, so the ".."
    // must already be resolved: /opt/pm/bin with ../lib/pingmon has to give /opt/pm/lib/pingmon.
    EXPECT_EQ(kernel::moduleSearchFolders("/opt/pm/bin", "../lib/pingmon"),
              (std::vector<Path>{"/opt/pm/bin", "/opt/pm/lib/pingmon"}));
    EXPECT_EQ(kernel::moduleSearchFolders("/opt/pm/bin", "../lib/x86_64-linux-gnu/pingmon"),
              (std::vector<Path>{"/opt/pm/bin", "/opt/pm/lib/x86_64-linux-gnu/pingmon"}));
}

TEST(ModuleName, AFailedLoadReportsWhatTheModuleLacks) {
    struct LoadErrorCase {
        const char* loaderMessage;
        DWORD error;
    };
    const LoadErrorCase cases[] = {
        {"/opt/pm/lib/icmp.so: undefined symbol: _Z10pidfd_openij", ERROR_PROC_NOT_FOUND},
        {"libpingmon_kernel.so: cannot open shared object file: No such file or directory",
         ERROR_MOD_NOT_FOUND},
        {"/opt/pm/lib/icmp.so: invalid ELF header", ERROR_BAD_EXE_FORMAT},
        {"/opt/pm/lib/icmp.so: wrong ELF class: ELFCLASS32", ERROR_BAD_EXE_FORMAT},
        {"/opt/pm/lib/icmp.so: file too short", ERROR_BAD_EXE_FORMAT},
        {"", ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaderMessage);
        EXPECT_EQ(kernel::moduleLoadError(c.loaderMessage), c.error);
    }
}

} // namespace
