#include "StdCtrls.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

#include "VclQt.h"
#include "VclWidgets.h"

namespace {

// An edit box is as high as its font's line plus its sunken frame and margins: 21 pixels with
// the window's font, 32 with height -19.
constexpr int kEditFrameHeight = 8;

QLabel& LabelOf(const TControl& control) {
    return static_cast<QLabel&>(WidgetOf(control));
}

QLineEdit& LineEditOf(const TControl& control) {
    return static_cast<QLineEdit&>(WidgetOf(control));
}

QPushButton& PushButtonOf(const TControl& control) {
    return static_cast<QPushButton&>(WidgetOf(control));
}

} // namespace

// ---------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner, MakePeer<QLabel>(false, ColorUse::Background)) {
    QLabel& label = LabelOf(*this);
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(false);
    label.setMargin(0);
    label.setIndent(0);
    VclInternals::ApplyColors(*this);
    AdjustSize();
}

void TLabel::AdjustSize() {
    if (!autoSize_)
        return;
    // As wide as the caption's longest line, as high as its lines.
    QLabel& label = LabelOf(*this);
    const QFontMetrics metrics(label.font());
    const QStringList lines = label.text().split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    label.resize(width, QLineHeightOf(Font()) +
                            static_cast<int>(lines.size() - 1) * metrics.lineSpacing());
}

// ---------------------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, MakePeer<QLineEdit>(true, ColorUse::Base)) {
    ControlPeer& peer = VclInternals::Of(*this);
    peer.color = clWindow;
    peer.parentColor = false;
    peer.clickFocus = true;
    SetTabStop(true);
    QLineEdit& edit = LineEditOf(*this);
    edit.setFrame(true);
    edit.setMaxLength(std::numeric_limits<int>::max());
    VclInternals::ApplyColors(*this);
    AdjustHeight();
}

void TEdit::AdjustHeight() {
    if (!autoSize_)
        return;
    QLineEdit& edit = LineEditOf(*this);
    edit.resize(edit.width(), QLineHeightOf(Font()) + kEditFrameHeight);
}

// ---------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner)
    : TWinControl(AOwner, MakePeer<QPushButton>(true, ColorUse::None)) {
    VclInternals::Of(*this).clickFocus = true;
    SetTabStop(true);
    QPushButton& button = PushButtonOf(*this);
    // Enter presses a button only as the window decides (see TForm), never through Qt's
    // dialog defaults.
    button.setAutoDefault(false);
    button.setDefault(false);
    QObject::connect(&button, &QPushButton::clicked,
                     [this] { RunGuarded([this] { OnClick(this); }); });
}

void TButton::SetDefault(bool ADefault) {
    default_ = ADefault;
}
