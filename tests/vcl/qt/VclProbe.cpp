/*
 * Answers the shared tests' questions by looking up the Qt widget behind a control and reading its
 * font, palette or visibility. Colours pass through one conversion to 0xRRGGBB, and edit boxes are
 * read in other palette roles than the rest. Waiting for an active window and closing message
 * boxes are handed on to the Qt helpers of the same names in the global namespace.
 */
#include "VclProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "VclQt.h"
#include "VclTesting.h"

namespace vclprobe {

namespace {

// Edit boxes draw their text and fill in the roles of an input field, other widgets in those
// of a window.
bool IsInputField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr;
}

// QRgb carries alpha in its top byte: opaque red, 0xFFFF0000, becomes 0xFF0000.
Rgb RgbOfQColor(const QColor& color) {
    return color.rgb() & 0xFFFFFFu;
}

} // namespace

std::string PrepareApplication() {
    return Application != nullptr ? "" : "no application object (the test's main makes it)";
}

ShownFont FontShownBy(const TControl& control) {
    const QFont font = QtWidgetOf(&control)->font();
    return {font.pixelSize(), font.bold(), font.italic(), font.underline()};
}

Rgb TextColourShownBy(const TControl& control) {
    const QWidget* widget = QtWidgetOf(&control);
    return RgbOfQColor(
        widget->palette().color(IsInputField(widget) ? QPalette::Text : QPalette::WindowText));
}

Rgb BackgroundShownBy(const TControl& control) {
    const QWidget* widget = QtWidgetOf(&control);
    return RgbOfQColor(
        widget->palette().color(IsInputField(widget) ? QPalette::Base : QPalette::Window));
}

Rgb RgbOf(TColor color) {
    return RgbOfQColor(QColorOf(color));
}

bool OnScreen(const TControl& control) {
    return QtWidgetOf(&control)->isVisible();
}

// Replaces the whole content at once; a widget of another kind is left as it is.
void TypeText(TControl& control, const std::string& text) {
    QWidget* widget = QtWidgetOf(&control);
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->setText(QString::fromStdString(text));
    else if (auto* area = qobject_cast<QTextEdit*>(widget))
        area->setPlainText(QString::fromStdString(text));
}

bool ShowActive(TForm& form) {
    return ::ShowActive(form);
}

// Qt reports Shift+Tab as a key of its own, Backtab. The key goes to the focused widget, so a form
// must be active first.
void PressTab(bool backwards) {
    QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                    backwards ? Qt::ShiftModifier : Qt::NoModifier);
}

void CloseNextMessageBox(SeenBox& seen, int delayMs, std::function<void()> beforeClosing) {
    // The Qt helper records into a box of its own, copied out just before the box closes.
    auto* shown = new ::SeenBox;
    ::CloseNextMessageBox(*shown, delayMs, [&seen, shown, beforeClosing] {
        seen.seen = true;
        seen.title = shown->title.toStdString();
        seen.text = shown->text.toStdString();
        seen.errorIcon = shown->icon == QMessageBox::Critical;
        seen.buttonCount = shown->buttonCount;
        if (beforeClosing)
            beforeClosing();
        // The helper was given this record by reference and is still running the callback, so
        // deletion waits for the event loop's next turn.
        QTimer::singleShot(0, [shown] { delete shown; });
    });
}

} // namespace vclprobe
