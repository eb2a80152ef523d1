// The component library's tests run inside the application object the library makes, on
// Qt's offscreen platform unless another is chosen.
#include <gtest/gtest.h>

#include <QByteArray>

#include <optional>

#include "Forms.hpp"
#include "TempFolder.h"
#include "VclQt.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A runtime folder of the tests' own keeps Qt from warning about a missing one.
    std::optional<testsupport::TempFolder> runtimeFolder;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeFolder.emplace("vcl-tests");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtimeFolder->path().string()));
    }
    TApplication::Startup(argc, argv);
    Application->Initialize();
    const int result = RUN_ALL_TESTS();
    ShutDownApplication();
    return result;
}
