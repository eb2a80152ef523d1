#include "WineTesting.h"

#include <cstdlib>

#include "windows.h"

namespace winetest {

bool failInsteadOfSkip() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

std::string privateNetwork() {
    const char* mark = std::getenv("PINGMON_PRIVATE_NETWORK");
    if (mark != nullptr && std::string(mark) == "1")
        return "";
    return "not inside the tests' own network namespace (run scripts/build-windows)";
}

std::string display() {
    const char* name = std::getenv("DISPLAY");
    if (name != nullptr && *name != '\0')
        return "";
    return "no display for windows (DISPLAY is not set)";
}

bool runMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    }
    return true;
}

} // namespace winetest
