// Whether Qt can open its display. Asked before the QApplication is made, since Qt ends the
// program on the spot when it cannot connect.
#pragma once

#include "System.hpp"

// Empty when a display can be opened, or when the Qt platform chosen (by "-platform" among
// the arguments, else QT_QPA_PLATFORM) needs none; else why no display can be opened. Without
// a choice, an X11 display (DISPLAY) or a Wayland display (WAYLAND_DISPLAY) will do.
String DisplayProblem(int argc, char** argv);
