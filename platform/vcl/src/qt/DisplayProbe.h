// The application object on its display. Qt ends the program on the spot when it cannot
// connect to any display it is offered, so the display is offered with a fallback that
// always works, and the fallback taken means no display could be opened.
#pragma once

#include <QApplication>

#include <memory>

// The QApplication on the display Qt is told to use (by "-platform" among the arguments,
// else QT_QPA_PLATFORM, else X11 or Wayland as the session is); raises Exception ("Cannot
// open the display: ...") when none of them can be opened.
std::unique_ptr<QApplication> OpenDisplay(int& argc, char** argv);
