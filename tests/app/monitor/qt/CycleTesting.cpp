// The cycle's tests on Linux: the window offscreen, clicked through Qt's test input; the
// component library's test main() (vcl_qt_test_main) makes the application object before any
// test runs.
#include "CycleTesting.h"

#include <QTest>
#include <QWidget>

#include "VclQt.h"

namespace cycletest {

std::string PrepareApplication() {
    return Application != nullptr ? "" : "no application object (main() makes it)";
}

bool ShowOnScreen(TForm& form) {
    form.Show();
    return QTest::qWaitForWindowExposed(QtWidgetOf(&form));
}

void Click(TButton& button) {
    QTest::mouseClick(QtWidgetOf(&button), Qt::LeftButton);
}

} // namespace cycletest
