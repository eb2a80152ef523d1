// The cycle's tests on Linux: the window offscreen, clicked through Qt's test input; main()
// makes the application object before any test runs.
#include "CycleTesting.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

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

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication::Startup(argc, argv);
    Application->Initialize();
    const int result = RUN_ALL_TESTS();
    ShutDownApplication();
    return result;
}
