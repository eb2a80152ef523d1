// The component library's tests run inside the application object the library makes, on
// Qt's offscreen platform unless another is chosen.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>

#include <cstdlib>

#include "Forms.hpp"
#include "VclQt.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A runtime folder of the tests' own keeps Qt from warning about a missing one.
    QByteArray runtimeFolder;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeFolder = QDir::tempPath().toUtf8() + "/vcl-tests-XXXXXX";
        if (mkdtemp(runtimeFolder.data()) != nullptr)
            qputenv("XDG_RUNTIME_DIR", runtimeFolder);
        else
            runtimeFolder.clear();
    }
    TApplication::Startup(argc, argv);
    Application->Initialize();
    const int result = RUN_ALL_TESTS();
    ShutDownApplication();
    if (!runtimeFolder.isEmpty())
        QDir(QString::fromUtf8(runtimeFolder)).removeRecursively();
    return result;
}
