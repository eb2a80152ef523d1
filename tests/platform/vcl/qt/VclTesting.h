// Helpers of the component library's tests: message boxes seen and closed, shown windows.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class TForm;

// What a message box showed.
struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
};

// From delayMs on, waits for the next modal message box, records it into `seen`, runs
// `beforeClosing` and presses its OK button. `seen` must outlive the box.
void CloseNextMessageBox(SeenBox& seen, int delayMs, std::function<void()> beforeClosing = {});

// Shows the form and waits until its window is active (keys then reach it); false when it
// never became active.
bool ShowActive(TForm& form);
