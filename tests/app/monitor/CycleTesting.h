// What the cycle's tests ask of the system they run on, answered per system (qt/ on Linux,
// win32/ on Windows): the application object, the window on screen, and a click.
#pragma once

#include <string>

#include "Forms.hpp"
#include "StdCtrls.hpp"

namespace cycletest {

// "" once the application object is up and windows can be shown, else why not (for
// REQUIRE_OR_SKIP).
std::string PrepareApplication();

// Shows the form and waits until its window is on screen; false when it never came.
bool ShowOnScreen(TForm& form);

// Clicks the button with the mouse's left button, as a user does.
void Click(TButton& button);

} // namespace cycletest
