// Holds the Wine prefix's desktop for the whole test run. The desktop's own process
// (explorer.exe) is started by the first program that needs the desktop and inherits that
// program's standard output; when the desktop has no user left it ends, and the next test
// that needs it starts it again, under its own output, which then stays open as long as the
// desktop runs: the test runner waits for that output to close and the test times out. This
// program needs the desktop first, with its output going nowhere, and keeps it until it is
// ended with the wineserver.
#include <windows.h>

int main() {
    if (GetDesktopWindow() == nullptr)
        return 1;
    Sleep(INFINITE);
    return 0;
}
