// Kernel calls: run-time module loading and the per-thread last error.
#pragma once

#include "windef.h"

// Exported from the kernel's shared library: one copy of each for the whole program.
#define WINBASEAPI __attribute__((visibility("default")))

extern "C" {

// Loads a module of the program's own by its platform name ("icmp.dll"). The module is
// looked for only in the executable's folder and then in the installed program's private
// library folder: never in the current directory, never along a search path taken from the
// environment. Returns 0 with the last error set when there is no such module or it cannot
// be loaded. Loading a loaded module again returns the same handle and counts one more use.
WINBASEAPI HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);

// The entry point of that name in the module, or 0 with the last error set.
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// Ends one use of the module; the last one unloads it. FALSE for a handle that is no loaded
// module.
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE hLibModule);

// The program's module instance for a null name (the value window classes and windows are
// registered under). Named modules are not looked up: 0 with ERROR_MOD_NOT_FOUND.
WINBASEAPI HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);

// The calling thread's last error: every thread has its own, shared by the program and all
// the modules it loads.
WINBASEAPI DWORD WINAPI GetLastError(void);
WINBASEAPI void WINAPI SetLastError(DWORD dwErrCode);
}
