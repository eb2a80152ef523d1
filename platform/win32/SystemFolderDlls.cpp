// What the platform adds to the Windows program itself: every DLL it loads by name after
// start-up comes from the system's folder, never from the folder it was unpacked into (a
// Downloads folder may hold anything a web page left there) nor from the current one.
//
// At start-up it imports only known DLLs (kernel32, user32, gdi32, msvcrt), which the system
// takes from its own folder whatever lies beside the program; winmm and wsock32 are bound at
// their first call (SystemImports.cpp). Before main runs, the search of every later load is
// restricted to the system's folder, so the echo library and the rich edit control's DLL,
// loaded by name, and whatever those load in turn, come from there too.
#include <windows.h>

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Before main and before any constructor of the program's own objects (the earliest priority a
// program may take).
__attribute__((constructor(101))) void SearchOnlyTheSystemFolder() {
    // Looked up, not imported: Vista and 7 have it only with the update KB2533623.
    const auto setDefaultDllDirectories =
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories != nullptr &&
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    // Without it the program's folder stays first for loads by name; the current folder at
    // least leaves the search.
    SetDllDirectoryW(L"");
}

} // namespace
