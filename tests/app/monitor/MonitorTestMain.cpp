// main() for the window's tests: the process's network, resolver and sound device are the
// test's own, made before the application object (and any thread) exists; then the
// application object of the component library, offscreen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Forms.hpp"
#include "MonitorTesting.h"
#include "VclQt.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    prepareTestProcess();
    TApplication::Startup(argc, argv);
    Application->Initialize();
    const int result = RUN_ALL_TESTS();
    ShutDownApplication();
    return result;
}
