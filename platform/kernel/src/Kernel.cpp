// The kernel's exported calls: module loading over dlopen, and the per-thread last error.
#include "winbase.h"
#include "winerror.h"

#include "ModuleName.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace {

// One slot per thread for the whole program: this library is shared, so the modules loaded at
// run time reach the same slot as the executable.
thread_local DWORD lastError = ERROR_SUCCESS;

// The live modules with their uses, so that a handle is checked before it reaches dlsym or
// dlclose. The dl calls themselves run outside the lock: a module's constructors may call
// back into the kernel.
class ModuleTable {
public:
    void addUse(void* handle) {
        std::lock_guard lock(mutex_);
        ++uses_[handle];
    }

    bool isLive(void* handle) {
        std::lock_guard lock(mutex_);
        return uses_.contains(handle);
    }

    // False when the handle is no live module; otherwise one use fewer, and the module leaves
    // the table with its last one.
    bool dropUse(void* handle) {
        std::lock_guard lock(mutex_);
        const auto entry = uses_.find(handle);
        if (entry == uses_.end()) {
            return false;
        }
        if (--entry->second == 0) {
            uses_.erase(entry);
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::unordered_map<void*, std::size_t> uses_;
};

ModuleTable& liveModules() {
    static ModuleTable table;
    return table;
}

std::optional<std::filesystem::path> exeFolder() {
    std::error_code error;
    auto exe = std::filesystem::canonical("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return exe.parent_path();
}

// Below this a name pointer is the platform's ordinal form, which these modules do not have.
constexpr std::uintptr_t firstNameAddress = 0x10000;

} // namespace

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    // A refused name (empty, or a path) never names one of the program's own modules, so it
    // fails like any module that is not there: ERROR_MOD_NOT_FOUND.
    const auto fileName = kernel::moduleFileName(lpLibFileName);
    const auto folder = exeFolder();
    if (!fileName || !folder) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    for (const auto& searched :
         kernel::moduleSearchFolders(*folder, PINGMON_PRIVATE_LIBDIR_FROM_EXE)) {
        const auto path = searched / *fileName;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            continue;
        }
        // The first file found is the module: one that does not load is not passed over for a
        // later copy.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // A module that is there but does not load is a broken installation: the program
            // may report no more than that it failed, so the loader's reason goes to standard
            // error, which names the file and what it lacks.
            const char* message = dlerror();
            const std::string_view reason = message != nullptr ? message : "";
            std::fprintf(stderr, "%s: module not loaded: %.*s\n", lpLibFileName,
                         static_cast<int>(reason.size()), reason.data());
            lastError = kernel::moduleLoadError(reason);
            return nullptr;
        }
        liveModules().addUse(handle);
        return static_cast<HMODULE>(handle);
    }
    lastError = ERROR_MOD_NOT_FOUND;
    return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    void* handle = hModule;
    if (!liveModules().isLive(handle)) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(lpProcName) < firstNameAddress) {
        lastError = ERROR_PROC_NOT_FOUND;
        return nullptr;
    }
    void* address = dlsym(handle, lpProcName);
    if (address == nullptr) {
        dlerror();
        lastError = ERROR_PROC_NOT_FOUND;
        return nullptr;
    }
    // Success leaves the last error as it was, as the platform does.
    return reinterpret_cast<FARPROC>(address);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    void* handle = hLibModule;
    if (!liveModules().dropUse(handle)) {
        lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    // Each use in the table holds one of dlopen's references, so this cannot fail for a live
    // handle; any message is dropped all the same.
    if (dlclose(handle) != 0) {
        dlerror();
    }
    return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName != nullptr) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    // Any fixed value that is not 0 serves: it only tells the program's own classes apart.
    static char programInstance;
    return reinterpret_cast<HMODULE>(&programInstance);
}

DWORD WINAPI GetLastError(void) {
    return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
    lastError = dwErrCode;
}
