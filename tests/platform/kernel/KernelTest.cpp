// Module loading and the last error, in this process, with the probe modules that lie beside
// the test executable.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using ModuleTagFn = const char* (*)();
using SetErrorFn = void (*)(DWORD);

// Through void(*)(), the one function type a cast between function types may pass silently.
template <typename Fn>
Fn bind(HMODULE module, const char* name) {
    // A failed lookup stays null through both casts, so callers test the result before calling it.
    // Fn is not checked against the export: a wrong signature compiles and is undefined behaviour
    // when called.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

TEST(Kernel, LoadsByPlatformNameBindsCallsAndFrees) {
    // Other tests load this probe in lower case; the mixed case here must reach the same file,
    // which the tag "exe" then confirms.
    HMODULE module = LoadLibraryA("Kernel_Probe_Exe.DLL");
    ASSERT_NE(module, nullptr) << GetLastError();
    auto moduleTag = bind<ModuleTagFn>(module, "ModuleTag");
    ASSERT_NE(moduleTag, nullptr) << GetLastError();
    EXPECT_STREQ(moduleTag(), "exe");
    EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST(Kernel, LoadingAgainGivesTheSameHandleAndCountsUses) {
    HMODULE first = LoadLibraryA("kernel_probe_lib.dll");
    // Differs from the first name in case and lacks the suffix, yet must resolve to the module
    // already loaded and add a use to it.
    HMODULE second = LoadLibraryA("KERNEL_PROBE_LIB");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    // Two loads made two uses. This call takes the count from 2 to 1, so the lookup below must
    // still work; the next takes it to 0, and the handle is stale from then on.
    ASSERT_EQ(FreeLibrary(first), TRUE);
    EXPECT_NE(bind<ModuleTagFn>(second, "ModuleTag"), nullptr) << "one use is left";
    ASSERT_EQ(FreeLibrary(second), TRUE);

    // Cleared so that the code read below can only come from the failing call. The same stale
    // handle gives different codes: invalid handle when freed, module not found when searched.
    SetLastError(0);
    EXPECT_EQ(FreeLibrary(second), FALSE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_EQ(GetProcAddress(second, "ModuleTag"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_MOD_NOT_FOUND});
}

TEST(Kernel, ModulesShareTheCallersLastError) {
    HMODULE module = LoadLibraryA("kernel_probe_cwd.dll");
    ASSERT_NE(module, nullptr);
    auto setErrorFromModule = bind<SetErrorFn>(module, "SetErrorFromModule");
    ASSERT_NE(setErrorFromModule, nullptr);
    // If the module had a last error of its own, this 0 would still be read back instead of 4242.
    SetLastError(0);
    setErrorFromModule(4242);
    EXPECT_EQ(GetLastError(), 4242u);
    FreeLibrary(module);
}

TEST(Kernel, FailedLoadsSetTheErrorAndSayWhyAModuleThatIsThereDidNotLoad) {
    struct LoadCase {
        const char* name;
        DWORD error;
        const char* printed; // on standard error; nothing for a module that is not there
    };
    const LoadCase cases[] = {
        {"kernel_no_such_module.dll", ERROR_MOD_NOT_FOUND, ""},
        {nullptr, ERROR_MOD_NOT_FOUND, ""},
        {"", ERROR_MOD_NOT_FOUND, ""},
        // A path is refused even when it names a loadable module.
        {KERNEL_PROBE_EXE, ERROR_MOD_NOT_FOUND, ""},
        {"kernel_probe_unresolved.dll", ERROR_PROC_NOT_FOUND,
         "kernel_probe_unresolved.dll: module not loaded: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        SetLastError(0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        HMODULE module = LoadLibraryA(c.name);
        // Both captures end before the first expectation, since a failure reported while output is
        // captured would be swallowed into the string under test.
        const std::string printedOut = testing::internal::GetCapturedStdout();
        const std::string printedErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(printedOut, "");
        // An empty prefix matches any output, so rows that must stay silent need an exact
        // comparison instead of starts_with.
        if (*c.printed == '\0') {
            EXPECT_EQ(printedErr, "");
        } else {
            // One line: the loader's own reason, naming the file and the missing symbol.
            EXPECT_TRUE(printedErr.starts_with(c.printed)) << printedErr;
            EXPECT_NE(printedErr.find("kernel_probe_unresolved.so"), std::string::npos)
                << printedErr;
            EXPECT_NE(printedErr.find("FunctionNothingDefines"), std::string::npos) << printedErr;
            EXPECT_EQ(std::count(printedErr.begin(), printedErr.end(), '\n'), 1) << printedErr;
        }
    }
}

TEST(Kernel, GetProcAddressFailures) {
    HMODULE module = LoadLibraryA("kernel_probe_exe.dll");
    ASSERT_NE(module, nullptr);
    // Its address serves as a non-null handle that LoadLibraryA never returned.
    int notAModule = 0;
    struct ProcCase {
        const char* what;
        HMODULE module;
        LPCSTR name;
        DWORD error;
    };
    // Win32 passes an ordinal as a small integer in the name pointer, up to 0xffff. Such values
    // must be refused without being read as strings, as they point at no text.
    const ProcCase cases[] = {
        {"missing symbol", module, "NoSuchEntryPoint", ERROR_PROC_NOT_FOUND},
        {"null name", module, nullptr, ERROR_PROC_NOT_FOUND},
        {"ordinal 1", module, reinterpret_cast<LPCSTR>(1), ERROR_PROC_NOT_FOUND},
        {"ordinal 0xffff", module, reinterpret_cast<LPCSTR>(0xffff), ERROR_PROC_NOT_FOUND},
        {"null module", nullptr, "ModuleTag", ERROR_MOD_NOT_FOUND},
        {"bogus module", reinterpret_cast<HMODULE>(&notAModule), "ModuleTag", ERROR_MOD_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Neighbouring rows expect the same code, so without this reset a row that set nothing
        // could pass on the code left by the row before.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(c.module, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }

    // 99 is neither 0 nor a code from the table, so a successful lookup that cleared or overwrote
    // the last error would show.
    SetLastError(99);
    EXPECT_NE(GetProcAddress(module, "ModuleTag"), nullptr);
    EXPECT_EQ(GetLastError(), 99u) << "success leaves the last error alone";
    FreeLibrary(module);
}

TEST(Kernel, FreeLibraryRefusesHandlesThatAreNoModule) {
    int notAModule = 0;
    const HMODULE bogus[] = {nullptr, reinterpret_cast<HMODULE>(&notAModule),
                             static_cast<HMODULE>(INVALID_HANDLE_VALUE)};
    for (HMODULE handle : bogus) {
        SetLastError(0);
        EXPECT_EQ(FreeLibrary(handle), FALSE);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    }
}

TEST(Kernel, LastErrorIsPerThread) {
    SetLastError(5);
    // Both start values differ from the expected 0 and 7, so neither check can pass unless the
    // thread assigned it.
    DWORD seenAtStart = 1;
    DWORD seenAfterSet = 0;
    std::thread other([&] {
        seenAtStart = GetLastError();
        SetLastError(7);
        seenAfterSet = GetLastError();
    });
    // Joining comes before the reads because the thread writes these locals by reference. The
    // final check then shows that its 7 did not replace the 5 set here.
    other.join();
    EXPECT_EQ(seenAtStart, 0u);
    EXPECT_EQ(seenAfterSet, 7u);
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(Kernel, ConcurrentLoadsAndFreesKeepTheCount) {
    // This use is held throughout, so the 800 load and free pairs below (4 threads, 200 rounds
    // each) should never take the count to 0.
    HMODULE held = LoadLibraryA("kernel_probe_env.dll");
    ASSERT_NE(held, nullptr);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                HMODULE module = LoadLibraryA("kernel_probe_env.dll");
                GetProcAddress(module, "ModuleTag");
                FreeLibrary(module);
            }
        });
    }
    // Destroying a jthread joins it, so all the pairs are finished before the count is tested.
    // Then 1 goes to 0 and a further free must fail; a lost decrement would let it succeed.
    threads.clear();
    EXPECT_EQ(FreeLibrary(held), TRUE);
    EXPECT_EQ(FreeLibrary(held), FALSE) << "every use was given back";
}

} // namespace

TEST(Kernel, ModuleHandleOfTheProgramIsFixedAndNamedOnesAreNotLookedUp) {
    const HMODULE program = GetModuleHandleA(nullptr);
    EXPECT_NE(program, nullptr);
    // Asked twice because callers may compare or keep this handle, so it must not vary between
    // calls.
    EXPECT_EQ(GetModuleHandleA(nullptr), program);
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("icmp.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}
