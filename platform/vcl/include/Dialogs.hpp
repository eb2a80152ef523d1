// The plain message dialog.
#pragma once

#include "System.hpp"

// Shows the text in a modal box captioned with the application's title, with one OK button,
// and returns when it is closed. The event loop turns meanwhile (timers drop their ticks
// while it is open). Without a display the text goes to standard error.
void ShowMessage(const String& Msg);
