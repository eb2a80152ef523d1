// The Qt back end's side of the seam (Backend.h) for every control: showing settings and
// texts, repainting, input, the tab chain; and the error report, text case and reading order.
#include "VclWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>

#include "EventLoop.h"
#include "SysUtils.hpp"
#include "VclQt.h"

QString ToQString(const String& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

String FromQString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return String(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Where the application's locale is a right-to-left language.
bool SystemReadsRightToLeft() {
    return QLocale().textDirection() == Qt::RightToLeft;
}

String LowerCaseText(const String& text) {
    return FromQString(ToQString(text).toLower());
}

void RunGuarded(const std::function<void()>& code) noexcept {
    platform::runGuarded(code);
}

void RequireApplication() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw Exception("Controls need the application object: call Application->Initialize()");
}

namespace {

// The colours go to the roles the widget paints with; every widget gets all of them set
// explicitly, so that Qt's own palette inheritance never mixes in a parent's.
void ApplyPalette(TControl& control) {
    ControlPeer& peer = VclInternals::Of(control);
    QWidget& widget = *peer.widget;
    QPalette palette = widget.palette();
    const QColor text = QColorOf(control.Font().Color);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    const QColor background = QColorOf(control.Color());
    switch (peer.colorUse) {
    case ColorUse::Background:
        palette.setColor(QPalette::Window, background);
        widget.setAutoFillBackground(!peer.transparent);
        break;
    case ColorUse::Base:
        palette.setColor(QPalette::Base, background);
        break;
    case ColorUse::None:
        break;
    }
    widget.setPalette(palette);
}

} // namespace

void VclInternals::ShowFont(TControl& control) {
    WidgetOf(control).setFont(QFontOf(control.Font()));
    ApplyPalette(control); // the font's colour
}

void VclInternals::ShowColors(TControl& control) {
    ApplyPalette(control);
}

void VclInternals::ShowReadingOrder(TControl& control, bool rightToLeft) {
    WidgetOf(control).setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

// Labels, buttons and edit boxes show their text themselves; a form shows its title, and a
// panel paints its caption from the same property.
void VclInternals::SetControlText(TControl& control, const String& text) {
    QWidget& widget = WidgetOf(control);
    const QString shown = ToQString(text);
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        label->setText(shown);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        button->setText(shown);
    } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        // The text an edit box holds already changes nothing: no repaint, and the caret, the
        // selection and the undo steps stay.
        if (edit->text() != shown)
            edit->setText(shown);
    } else {
        widget.setWindowTitle(shown);
    }
}

String VclInternals::ControlText(const TControl& control) {
    const QWidget& widget = WidgetOf(control);
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return FromQString(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return FromQString(button->text());
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        return FromQString(edit->text());
    return FromQString(widget.windowTitle());
}

void VclInternals::ShowVisibility(TControl& control) {
    WidgetOf(control).setVisible(State(control).visible);
}

void VclInternals::Repaint(TControl& control) {
    WidgetOf(control).update();
}

// Qt's focus chain of the window that holds the control is rebuilt from the tab orders.
void VclInternals::TabOrderChanged(TControl& control) {
    TControl* root = &control;
    while (root->Parent() != nullptr)
        root = root->Parent();
    QWidget* previous = &WidgetOf(*root);
    for (TWinControl* next : TabSequence(*root)) {
        QWidget* widget = &WidgetOf(*next);
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}
