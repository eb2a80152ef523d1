// The program's imports from winmm.dll and wsock32.dll, bound at their first call to the DLLs
// of the system's folder. Both are no known DLLs: imported at start-up, each would be looked
// for beside the program first (a Downloads folder may hold anything a web page left there).
//
// A call through the system's headers goes through the import slot "__imp__<name>@<bytes>";
// each slot here first holds a stub that loads the DLL from the system's folder, puts the
// function's address into the slot, and makes the call. (Delay-import libraries made by this
// toolchain's dlltool come out of its linker with null stubs.)
#include <windows.h>
#include <winsock.h>

#include <mmsystem.h>

#include "SystemFolder.h"

namespace {

// The delay-load helpers' code for a DLL or function that cannot be had: a program that can
// have neither its sockets nor its sound ends as one whose import fails at start-up would.
constexpr DWORD kImportMissing = 0xC06D007E;

// Keeps the thread's last error as the caller left it: WSAGetLastError reads it, and may be
// the first call into wsock32 (Wine's loader changes it). The DLL stays loaded for the
// process's life, as an import's does.
void* Bind(void*& slot, const wchar_t* dll, const char* name) {
    const DWORD callersError = GetLastError();
    const HMODULE module = LoadFromSystemFolder(dll);
    void* const function =
        module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
    if (function == nullptr)
        RaiseException(kImportMissing, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    // A pointer-sized store: a second thread binding at the same time stores the same address.
    slot = function;
    SetLastError(callersError);
    return function;
}

} // namespace

// One import: its slot, named as the compiler calls it, and the stub the slot first holds.
#define IMPORT_SLOT_NAME(name, bytes) "__imp__" #name "@" #bytes
#define SYSTEM_IMPORT(dll, name, bytes, Return, parameters, arguments)                             \
    extern "C" Return WINAPI FirstCallOf_##name parameters;                                        \
    extern "C" {                                                                                   \
    void* ImportSlotOf_##name asm(IMPORT_SLOT_NAME(name, bytes)) =                                 \
        reinterpret_cast<void*>(&FirstCallOf_##name);                                              \
    }                                                                                              \
    extern "C" Return WINAPI FirstCallOf_##name parameters {                                       \
        using Function = Return(WINAPI*) parameters;                                               \
        return reinterpret_cast<Function>(Bind(ImportSlotOf_##name, dll, #name)) arguments;        \
    }

SYSTEM_IMPORT(L"wsock32.dll", WSAStartup, 8, int, (WORD version, LPWSADATA data), (version, data))
SYSTEM_IMPORT(L"wsock32.dll", WSACleanup, 0, int, (), ())
SYSTEM_IMPORT(L"wsock32.dll", WSAGetLastError, 0, int, (), ())
SYSTEM_IMPORT(L"wsock32.dll", WSAAsyncGetHostByName, 20, HANDLE,
              (HWND window, u_int message, const char* name, char* buffer, int length),
              (window, message, name, buffer, length))
SYSTEM_IMPORT(L"wsock32.dll", WSACancelAsyncRequest, 4, int, (HANDLE task), (task))
SYSTEM_IMPORT(L"wsock32.dll", gethostbyname, 4, hostent*, (const char* name), (name))
SYSTEM_IMPORT(L"wsock32.dll", inet_addr, 4, unsigned long, (const char* text), (text))
SYSTEM_IMPORT(L"wsock32.dll", inet_ntoa, 4, char*, (in_addr address), (address))
SYSTEM_IMPORT(L"winmm.dll", PlaySoundA, 12, BOOL, (LPCSTR sound, HMODULE module, DWORD flags),
              (sound, module, flags))
