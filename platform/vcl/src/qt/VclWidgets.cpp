#include "VclWidgets.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>

#include "ErrorText.h"
#include "SysUtils.hpp"
#include "VclQt.h"

QString ToQString(const String& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

String FromQString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return String(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool SystemReadsRightToLeft() {
    return QLocale().textDirection() == Qt::RightToLeft;
}

void VclInternals::RequireApplication() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw Exception("Controls need the application object: call Application->Initialize()");
}

namespace {

// The colours go to the roles the widget paints with; every widget gets all of them set
// explicitly, so that Qt's own palette inheritance never mixes in a parent's.
void ApplyPalette(TControl& control) {
    TControl::Impl& impl = VclInternals::Of(control);
    QWidget& widget = *impl.widget;
    QPalette palette = widget.palette();
    const QColor text = QColorOf(control.Font().Color);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    const QColor background = QColorOf(control.Color());
    switch (impl.colorUse) {
    case ColorUse::Background:
        palette.setColor(QPalette::Window, background);
        widget.setAutoFillBackground(!impl.transparent);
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

void VclInternals::ApplyFont(TControl& control) {
    TControl::Impl& impl = Of(control);
    impl.widget->setFont(QFontOf(control.Font()));
    ApplyPalette(control); // the font's colour
    control.FontChanged();
    for (TControl* child : impl.children)
        if (Of(*child).parentFont)
            ApplyFont(*child);
}

void VclInternals::ApplyColors(TControl& control) {
    TControl::Impl& impl = Of(control);
    ApplyPalette(control);
    for (TControl* child : impl.children)
        if (Of(*child).parentColor)
            ApplyColors(*child);
}

void VclInternals::ApplyBiDiMode(TControl& control) {
    TControl::Impl& impl = Of(control);
    const bool rightToLeft = control.BiDiMode() != bdLeftToRight && SystemReadsRightToLeft();
    impl.widget->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    for (TControl* child : impl.children)
        if (Of(*child).parentBiDiMode)
            ApplyBiDiMode(*child);
}

void VclInternals::RebuildTabChain(TControl& control) {
    TControl* root = &control;
    while (root->Parent() != nullptr)
        root = root->Parent();
    const std::vector<TWinControl*> sequence = TabSequence(*root);
    QWidget* previous = Of(*root).widget.get();
    for (TWinControl* next : sequence) {
        QWidget* widget = Of(*next).widget.get();
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

String LowerCaseText(const String& text) {
    return FromQString(ToQString(text).toLower());
}
