// Start-up without the echo library: this executable lies in a folder of its own with no
// "icmp.dll" beside it. The window's creation fails with the engine's error, the
// "Application Error" box names it, the result is exit code 1, and no window shows.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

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
    // "Exception <class> in module <file> at <8 hex digits>.\n<message>."
    const std::string shown = text.toStdString();
    const std::string head = "Exception TICMPException in module monitor_startup_tests at ";
    const std::string tail = ".\nUnable to register icmp.dll.";
    ASSERT_EQ(shown.size(), head.size() + 8 + tail.size()) << shown;
    EXPECT_EQ(shown.substr(0, head.size()), head);
    EXPECT_EQ(shown.substr(head.size() + 8), tail);
    EXPECT_EQ(shown.substr(head.size(), 8).find_first_not_of("0123456789ABCDEF"),
              std::string::npos);
    EXPECT_FALSE(windowShown);
}
