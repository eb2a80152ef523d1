#include "SystemFolder.h"

#include <cwchar>

HMODULE LoadFromSystemFolder(const wchar_t* name) {
    if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        return module;
    // The flag is unknown on Vista and 7 without the update KB2533623: the full path then, and
    // the DLL's own imports looked for in its folder first.
    if (GetLastError() != ERROR_INVALID_PARAMETER)
        return nullptr;
    wchar_t path[MAX_PATH];
    const UINT folderLength = GetSystemDirectoryW(path, MAX_PATH);
    if (folderLength == 0 || folderLength + 1 + std::wcslen(name) >= MAX_PATH)
        return nullptr;
    path[folderLength] = L'\\';
    std::wcscpy(path + folderLength + 1, name);
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
