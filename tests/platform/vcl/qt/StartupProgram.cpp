// A program of the library's kind, for the tests of start-up and shut-down, with the
// program file's steps:
//   fails: its window's construction fails with TICMPException (as the echo engine's does);
//   runs:  its window closes itself shortly after the loop starts;
//   scale: as runs, first telling the window's logical and device sizes;
//   texts: as runs, first telling the texts of its edit's context menu and showing a box.
// Any box it shows is reported on standard output ("box: <title> | <text> | buttons <count>",
// then "button: <text>" for each) and closed.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "Dialogs.hpp"
#include "Forms.hpp"
#include "StdCtrls.hpp"
#include "SysUtils.hpp"
#include "VclQt.h"

class TICMPException : public Exception {
public:
    using Exception::Exception;
};

namespace {

bool failing = false;

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner) : TForm(Owner) {
        SetClientWidth(495);
        SetClientHeight(165);
        Label1 = new TLabel(this);
        Label1->SetParent(this);
        Label1->SetCaption("Ping IP");
        Edit1 = new TEdit(this);
        Edit1->SetParent(this);
        if (failing)
            throw TICMPException("Unable to register icmp.dll");
    }
    ~TForm1() override { std::printf("window destroyed\n"); }
    TLabel* Label1 = nullptr;
    TEdit* Edit1 = nullptr;
};

TForm1* Form1 = nullptr;

void ReportAndCloseBoxes() {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("box: %s | %s | buttons %d\n", box->windowTitle().toUtf8().constData(),
                        box->text().toUtf8().constData(), static_cast<int>(box->buttons().size()));
            for (const QAbstractButton* button : box->buttons())
                std::printf("button: %s\n", button->text().toUtf8().constData());
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll->start(5);
}

} // namespace

int main(int argc, char** argv) {
    failing = argc > 1 && std::strcmp(argv[1], "fails") == 0;
    TApplication::Startup(argc, argv);
    try {
        Application->Initialize();
        ReportAndCloseBoxes();
        Application->CreateForm<TForm1>(&Form1);
        if (argc > 1 && std::strcmp(argv[1], "scale") == 0) {
            QTimer::singleShot(50, [] {
                QWidget* window = QtWidgetOf(Form1);
                const QSize device = window->grab().size();
                std::printf("client %dx%d device %dx%d label font %d\n", window->width(),
                            window->height(), device.width(), device.height(),
                            QtWidgetOf(Form1->Label1)->font().pixelSize());
            });
        }
        if (argc > 1 && std::strcmp(argv[1], "texts") == 0) {
            QTimer::singleShot(50, [] {
                auto* edit = static_cast<QLineEdit*>(QtWidgetOf(Form1->Edit1));
                QMenu* menu = edit->createStandardContextMenu();
                for (const QAction* action : menu->actions())
                    if (!action->isSeparator())
                        std::printf("menu: %s\n", action->text().toUtf8().constData());
                delete menu;
                // Russian keeps "OK" as it is: another button of the boxes' catalogue shows it.
                std::printf(
                    "buttons' catalogue: %s\n",
                    QCoreApplication::translate("QPlatformTheme", "Cancel").toUtf8().constData());
                ShowMessage("Ping IP");
            });
        }
        QTimer::singleShot(100, [] { Form1->Close(); });
        Application->Run();
        std::printf("run returned, main window %s\n",
                    Application->MainForm() == nullptr ? "gone" : "still there");
    } catch (...) {
        return Application->ShowStartupError(std::current_exception());
    }
    return 0;
}
