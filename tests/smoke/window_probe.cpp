// Reports a running program's window from outside, as the smoke test reads it: the window
// with the given caption, its client size, and each child control's class, place in the
// client area and text, one per line:
//   client 495 165
//   Edit 432 72 49 32 0
// Exit code 0 when the window was found, 1 when not, 2 on a wrong call.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM parentValue) {
    const auto parent = reinterpret_cast<HWND>(parentValue);
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    RECT place;
    GetWindowRect(child, &place);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
    // WM_GETTEXT, not GetWindowText: the system carries it across processes.
    wchar_t text[512] = {};
    const auto length = SendMessageW(child, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    std::printf("%s %ld %ld %ld %ld %s\n", Utf8(className, lstrlenW(className)).c_str(), place.left,
                place.top, place.right - place.left, place.bottom - place.top,
                Utf8(text, static_cast<int>(length)).c_str());
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string caption = argv[1];
    std::wstring wide(caption.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, caption.data(), static_cast<int>(caption.size()),
                            wide.data(), static_cast<int>(wide.size()))));
    HWND window = FindWindowW(nullptr, wide.c_str());
    if (window == nullptr)
        return 1;
    RECT client;
    GetClientRect(window, &client);
    std::printf("client %ld %ld\n", client.right, client.bottom);
    EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(window));
    return 0;
}
