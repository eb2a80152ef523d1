// DLLs from the system's folder only.
#pragma once

#include <windows.h>

// The DLL of this name from the system's folder, its own imports searched there as well; null
// when it cannot be loaded (GetLastError says why).
HMODULE LoadFromSystemFolder(const wchar_t* name);
