/*
 * Answers a modal message box from inside the event loop the box runs, by polling for it with a
 * timer, and shows forms until they are active.
 */
#include "VclTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "Forms.hpp"
#include "VclQt.h"

void CloseNextMessageBox(SeenBox& seen, int delayMs, std::function<void()> beforeClosing) {
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, beforeClosing] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        // Stopped before beforeClosing, which may run events: another tick would record and answer
        // the box again.
        poll->stop();
        poll->deleteLater();
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttonCount = static_cast<int>(box->buttons().size());
        if (beforeClosing)
            beforeClosing();
        // A box without an OK button is rejected instead, so that it still closes.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    });
    QTimer::singleShot(delayMs, poll, [poll] { poll->start(); });
}

bool ShowActive(TForm& form) {
    form.Show();
    return QTest::qWaitForWindowActive(QtWidgetOf(&form));
}
