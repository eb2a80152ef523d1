// The look the library's windows keep on every desktop: a style of its own choosing and the
// platform's default system colours, whatever the desktop's style and palette.
#pragma once

#include <QColor>
#include <QPalette>

// A system colour by its index (15: button face, 5: window, 8: window text, ...) as the
// platform has it by default; the button face for an index it does not know.
QColor DefaultSystemColor(unsigned index);
// Qt's colour roles in the default system colours.
QPalette DefaultSystemPalette();
// Gives the application the fixed style and the default system colours.
void UseFixedLook();
