// Platform and test use only: the Qt objects behind the library's components. The system's
// code never includes this header (nor any Qt header).
#pragma once

#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include "Backend.h" // ShutDownApplication, for test programs
#include "Controls.hpp"
#include "ExtCtrls.hpp"
#include "Graphics.hpp"

// The live widget behind a control (a top-level window for a form).
QWidget* QtWidgetOf(const TControl* control);
// The countdown behind a timer.
QTimer* QtTimerOf(const TTimer* timer);

// A colour as Qt draws it: plain colours as they are, system colours as the platform has them
// by default, whatever the desktop's palette.
QColor QColorOf(TColor color);
// A font as Qt draws it (the pixel size from the height, the styles; not the colour).
QFont QFontOf(const TFont& font);
// The height of a line of text in the font: a bitmap face's cell height, else the drawn face's
// ascent and descent.
int QLineHeightOf(const TFont& font);
