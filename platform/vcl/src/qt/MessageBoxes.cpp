#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

#include "OpenBoxes.h"
#include "VclWidgets.h"

void ShowMessageBox(const String& caption, const String& text, BoxIcon icon) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    OpenBox open;
    // On the heap: the box is a child of the active window, which a handler run by the
    // box's loop might destroy, taking the box with it.
    QPointer<QMessageBox> box = new QMessageBox(
        icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, ToQString(caption),
        ToQString(text), QMessageBox::Ok, QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->exec();
    delete box.data();
}
