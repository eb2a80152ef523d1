// The cycle's tests under Wine: the system's own windows on the run's display, clicked
// through the button's own press and release.
#include "CycleTesting.h"

#include <chrono>

#include "VclWin32.h"
#include "WineTesting.h"

namespace cycletest {

std::string PrepareApplication() {
    if (std::string whyNot = winetest::display(); !whyNot.empty())
        return whyNot;
    TApplication::Startup(0, nullptr);
    Application->Initialize();
    return "";
}

bool ShowOnScreen(TForm& form) {
    form.Show();
    HWND window = VclInternals::Of(form).window.Get();
    return testsupport::RunEventsUntil([window] { return IsWindowVisible(window) != FALSE; },
                                       std::chrono::seconds(5));
}

void Click(TButton& button) {
    SendMessageW(VclInternals::Of(button).window.Get(), BM_CLICK, 0, 0);
}

} // namespace cycletest
