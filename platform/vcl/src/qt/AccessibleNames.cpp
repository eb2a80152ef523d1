// The names screen readers announce, through Qt's accessibility bridge (AT-SPI on Linux).
#include <QWidget>

#include "VclWidgets.h"

// The caption is a separate label, which Qt does not tie to the box: the box takes its name.
void VclInternals::ShowAccessibleName(TWinControl& control, const TLabel*, const String& name) {
    WidgetOf(control).setAccessibleName(ToQString(name));
}
