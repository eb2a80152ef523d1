// Start-up without the echo library: this executable lies in a folder of its own with no
// "icmp.dll" beside it. The window's creation fails with the engine's error, the
// "Application Error" box names it, the result is exit code 1, and no window shows.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <regex>

#include "Forms.hpp"
#include "Ping2_ZUX_200710_v02p.h"
#include "VclQt.h"

TEST(StartupFailure, WithoutTheEchoLibraryTheApplicationErrorBoxEndsTheProgram) {
    QString title, text;
    bool windowShown = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                title = box->windowTitle();
                text = box->text();
                box->accept();
            } else {
                windowShown = true;
            }
        }
    });
    watcher.start(20);

    int exitCode = 0;
    try {
        Application->CreateForm<TForm1>(&Form1);
        Application->Run();
    } catch (...) {
        exitCode = Application->ShowStartupError(std::current_exception());
    }
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(title.toStdString(), "Application Error");
    EXPECT_TRUE(std::regex_match(
        text.toStdString(),
        std::regex("Exception TICMPException in module monitor_startup_tests at [0-9A-F]{8}\\.\n"
                   "Unable to register icmp\\.dll\\.")))
        << text.toStdString();
    EXPECT_FALSE(windowShown);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication::Startup(argc, argv);
    Application->Initialize();
    const int result = RUN_ALL_TESTS();
    ShutDownApplication();
    return result;
}
