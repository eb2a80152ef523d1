// A DLL where a stranger's could lie: beside the program or in its current folder, under a
// system DLL's name. Loaded, it leaves a mark (its own path, added to the file named after it
// in the folder PINGMON_PLANTED_MARKS names) and refuses to load, so nothing runs with it.
#include <windows.h>

#include <cwchar>
#include <string>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t marks[MAX_PATH];
    wchar_t path[MAX_PATH];
    const DWORD marksLength = GetEnvironmentVariableW(L"PINGMON_PLANTED_MARKS", marks, MAX_PATH);
    const DWORD pathLength = GetModuleFileNameW(self, path, MAX_PATH);
    if (marksLength == 0 || marksLength >= MAX_PATH || pathLength == 0 || pathLength >= MAX_PATH)
        return FALSE;
    const wchar_t* name = std::wcsrchr(path, L'\\');
    const std::wstring markFile = std::wstring(marks) + L"\\" + (name != nullptr ? name + 1 : path);
    const HANDLE mark = CreateFileW(markFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) {
        char line[MAX_PATH * 3];
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, path, -1, line, sizeof line - 2, nullptr, nullptr);
        if (length > 0) {
            line[length - 1] = '\n';
            DWORD written = 0;
            WriteFile(mark, line, static_cast<DWORD>(length), &written, nullptr);
        }
        CloseHandle(mark);
    }
    return FALSE;
}
