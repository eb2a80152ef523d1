/*
 * Reads back what the library's controls really look like in Qt, and sends them input as a user
 * would. A control or form is first turned into its widget with QtWidgetOf, and the answer is
 * taken from Qt's own state, so a property that never reached the widget shows as a difference.
 * Colours asked for and colours shown both pass through RgbOfQColor, which makes them comparable.
 * Keys go to whichever widget has the focus, so a form has to be active before PressTab or
 * PressKey is called.
 */
#include "VclProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include "Backend.h"
#include "VclQt.h"
#include "VclTesting.h"

namespace vclprobe {

namespace {

// QColor::rgb() carries an opaque alpha in its top byte; the mask drops it, so pure red,
// 0xFFFF0000, becomes 0xFF0000.
Rgb RgbOfQColor(const QColor& color) {
    return color.rgb() & 0xFFFFFFu;
}

// The colour the widget paints the role in: its own palette's, which the library sets; a role
// left to the style's palette fails the test.
Rgb RoleColourOf(const QWidget& widget, QPalette::ColorRole role) {
    const QPalette& palette = widget.palette();
    // A failed check is only recorded: the colour is still returned, so the caller's own
    // comparison runs too.
    EXPECT_TRUE(palette.isBrushSet(QPalette::Active, role))
        << "the widget paints role " << role << " in the style's colour, not one of its own";
    return RgbOfQColor(palette.color(role));
}

} // namespace

std::string PrepareApplication() {
    // An empty string means ready; otherwise the text is the reason the tests cannot run.
    return Application != nullptr ? "" : "no application object (the test's main makes it)";
}

// The font the widget draws with, as the font system matched it; a widget without a font of
// its own (the application's) fails the test.
ShownFont FontShownBy(const TControl& control) {
    const QWidget& widget = *QtWidgetOf(&control);
    const QFont font = widget.font();
    // A resolve mask of zero means that no attribute was set on this font, so all of them are
    // inherited.
    if (font.resolveMask() == 0) {
        ADD_FAILURE() << "the widget has no font of its own: it draws in the application's";
        return {};
    }
    const QFontInfo drawn(font);
    return {drawn.pixelSize(), drawn.bold(), drawn.italic(), drawn.underline()};
}

// In the roles the widget paints its text and background in (an edit box's differ from a
// label's).
Rgb TextColourShownBy(const TControl& control) {
    const QWidget& widget = *QtWidgetOf(&control);
    return RoleColourOf(widget, widget.foregroundRole());
}

// A widget that fills no background of its own shows its parent's.
Rgb BackgroundShownBy(const TControl& control) {
    const QWidget& widget = *QtWidgetOf(&control);
    // A window counts as filling, and so does a widget that promises to paint all its pixels. For
    // a label that fills nothing on a panel that does, the recursion stops at the panel and gives
    // its colour.
    const bool fills = widget.autoFillBackground() || widget.isWindow() ||
                       widget.testAttribute(Qt::WA_OpaquePaintEvent);
    if (!fills && control.Parent() != nullptr)
        return BackgroundShownBy(*control.Parent());
    return RoleColourOf(widget, widget.backgroundRole());
}

Rgb RgbOf(TColor color) {
    return RgbOfQColor(QColorOf(color));
}

bool OnScreen(const TControl& control) {
    return QtWidgetOf(&control)->isVisible();
}

void PrintTo(const Bounds& bounds, std::ostream* out) {
    *out << "(" << bounds.left << ", " << bounds.top << ") " << bounds.width << "x"
         << bounds.height;
}

Bounds BoundsShown(const TControl& control) {
    // geometry() is relative to the parent widget, as a control's bounds are to its parent.
    const QRect place = QtWidgetOf(&control)->geometry();
    return {place.x(), place.y(), place.width(), place.height()};
}

Bounds ClientAreaShown(const TForm& form) {
    const QSize size = QtWidgetOf(&form)->size();
    return {0, 0, size.width(), size.height()};
}

Bounds FramePlaceShown(const TForm& form) {
    // Unlike geometry(), frameGeometry() counts the window's frame. Only the place is answered, so
    // width and height stay 0.
    const QPoint place = QtWidgetOf(&form)->frameGeometry().topLeft();
    return {place.x(), place.y(), 0, 0};
}

std::string CaptionShown(const TForm& form) {
    return QtWidgetOf(&form)->windowTitle().toStdString();
}

bool ShownInside(const TControl& child, const TControl& parent) {
    return QtWidgetOf(&child)->parentWidget() == QtWidgetOf(&parent);
}

int WindowsInside(const TControl& control) {
    return static_cast<int>(
        QtWidgetOf(&control)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
}

const TControl* ControlAt(const TForm& form, int x, int y) {
    // childAt gives the innermost visible widget. One that a control made for itself, such as a
    // text edit's viewport, belongs to no component, so the answer is then null, as it is over the
    // bare form.
    const QWidget* found = QtWidgetOf(&form)->childAt(QPoint(x, y));
    for (int i = 0; found != nullptr && i < form.ComponentCount(); ++i)
        if (auto* control = dynamic_cast<const TControl*>(form.Components(i));
            control != nullptr && QtWidgetOf(control) == found)
            return control;
    return nullptr;
}

Rgb PixelOf(const TControl& control, int x, int y) {
    // The coordinates count pixels of the grabbed image: at a scale factor of 2, (10, 10) is the
    // widget's logical (5, 5).
    return RgbOfQColor(QtWidgetOf(&control)->grab().toImage().pixelColor(x, y));
}

// On the offscreen platform a maximised window takes the screen.
bool Maximise(TForm& form) {
    QWidget* window = QtWidgetOf(&form);
    // The new size may arrive only through the event loop, so a change of size is the sign of
    // success. A window already maximised keeps its size and gives false after the five seconds.
    const QSize before = window->size();
    window->setWindowState(Qt::WindowMaximized);
    return QTest::qWaitFor([&] { return window->size() != before; }, 5000);
}

bool Restore(TForm& form) {
    QtWidgetOf(&form)->setWindowState(Qt::WindowNoState);
    return true;
}

struct Watch::Parts {
    // Becomes null by itself when the object is destroyed, so Gone() never touches a dead widget
    // or timer. It does not own the object.
    QPointer<QObject> object;
};

Watch::Watch(const TControl& control) : parts_(new Parts{QtWidgetOf(&control)}) {}
Watch::Watch(const TTimer& timer) : parts_(new Parts{QtTimerOf(&timer)}) {}
Watch::~Watch() = default;

bool Watch::Gone() const {
    return parts_->object.isNull();
}

void RunUnderErrorReport(const std::function<void()>& code) {
    RunGuarded(code);
}

void TypeText(TControl& control, const std::string& text) {
    QWidget* widget = QtWidgetOf(&control);
    // Replaces the whole text on the widget itself, not through the control's property. Other
    // kinds of widget are left as they are.
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->setText(QString::fromStdString(text));
    else if (auto* area = qobject_cast<QTextEdit*>(widget))
        area->setPlainText(QString::fromStdString(text));
}

bool ShowActive(TForm& form) {
    // The leading :: picks the global helper; without it the name would also match this very
    // function.
    return ::ShowActive(form);
}

void PressTab(bool backwards) {
    QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                    backwards ? Qt::ShiftModifier : Qt::NoModifier);
}

void PressKey(Key key) {
    const auto [qtKey, modifiers] = [key]() -> std::pair<Qt::Key, Qt::KeyboardModifiers> {
        switch (key) {
        case Key::Enter:
            return {Qt::Key_Return, Qt::NoModifier};
        case Key::KeypadEnter:
            // Qt tells the two Enter keys apart: the main one is Key_Return, the keypad's is
            // Key_Enter with the keypad modifier.
            return {Qt::Key_Enter, Qt::KeypadModifier};
        case Key::Escape:
            return {Qt::Key_Escape, Qt::NoModifier};
        case Key::Space:
            return {Qt::Key_Space, Qt::NoModifier};
        case Key::A:
            return {Qt::Key_A, Qt::NoModifier};
        case Key::B:
            return {Qt::Key_B, Qt::NoModifier};
        }
        return {Qt::Key_unknown, Qt::NoModifier};
    }();
    QTest::keyClick(QApplication::focusWidget(), qtKey, modifiers);
}

void Click(TControl& control) {
    // With no position given, the click lands in the middle of the widget.
    QTest::mouseClick(QtWidgetOf(&control), Qt::LeftButton);
}

// Call this before opening the box, since a modal box holds its caller until it closes. `seen` is
// captured by reference and must live until then.
void CloseNextMessageBox(SeenBox& seen, int delayMs, std::function<void()> beforeClosing) {
    // The Qt helper records into a box of its own, copied out just before the box closes; the
    // helper's watch holds it, and lets it go when the watch goes.
    const auto shown = std::make_shared<::SeenBox>();
    ::CloseNextMessageBox(*shown, delayMs, [&seen, shown, beforeClosing] {
        // Everything is copied before beforeClosing runs, so that callback can already read
        // `seen`.
        seen.seen = true;
        seen.title = shown->title.toStdString();
        seen.text = shown->text.toStdString();
        // Warning, information and question icons all become Other.
        seen.icon = shown->icon == QMessageBox::NoIcon     ? SeenBox::Icon::None
                    : shown->icon == QMessageBox::Critical ? SeenBox::Icon::Error
                                                           : SeenBox::Icon::Other;
        seen.buttonCount = shown->buttonCount;
        if (beforeClosing)
            beforeClosing();
    });
}

} // namespace vclprobe
