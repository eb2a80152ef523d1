#include "StdCtrls.hpp"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>

#include "EventLoop.h"
#include "VclWidgets.h"

namespace {

// An edit box is as high as its font's line plus its sunken frame and margins.
constexpr int kEditFrameHeight = 8;

// The height of a line of text: the face's ascent and descent, each rounded up so that no
// glyph is cut (Qt's own height rounds them to the nearest pixel). The window's font in its
// metric-compatible face gets the designed 13 pixels this way, and its edit boxes 21.
int LineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return static_cast<int>(std::ceil(metrics.ascent()) + std::ceil(metrics.descent()));
}

// The colour that shows behind a widget: that of the topmost filled sibling beneath it that
// covers it, else that of the nearest filled parent.
QColor BackdropColor(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    while (parent != nullptr && !parent->autoFillBackground() && !parent->isWindow())
        parent = parent->parentWidget();
    if (parent == nullptr)
        return widget.palette().color(QPalette::Window);
    QColor color = parent->palette().color(parent->backgroundRole());
    if (parent != widget.parentWidget())
        return color;
    for (const QObject* object : parent->children()) { // bottom to top
        if (object == &widget)
            break;
        const auto* sibling = qobject_cast<const QWidget*>(object);
        if (sibling != nullptr && sibling->isVisible() && sibling->autoFillBackground() &&
            sibling->geometry().contains(widget.geometry()))
            color = sibling->palette().color(sibling->backgroundRole());
    }
    return color;
}

// An edit box paints every pixel of its rectangle itself, the corners its style's rounded
// frame leaves out in the colour behind it, so a change of its text repaints the box alone
// and not the panel or window under it.
class EditWidget : public QLineEdit {
public:
    EditWidget() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.fillRect(event->rect(), BackdropColor(*this));
        }
        QLineEdit::paintEvent(event);
    }
};

QLabel& LabelOf(const TControl& control) {
    return static_cast<QLabel&>(*VclInternals::Of(control).widget);
}

QLineEdit& LineEditOf(const TControl& control) {
    return static_cast<QLineEdit&>(*VclInternals::Of(control).widget);
}

QPushButton& PushButtonOf(const TControl& control) {
    return static_cast<QPushButton&>(*VclInternals::Of(control).widget);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner, VclInternals::MakeImpl<QLabel>(false, ColorUse::Background)) {
    QLabel& label = LabelOf(*this);
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(false);
    label.setMargin(0);
    label.setIndent(0);
    VclInternals::ApplyColors(*this);
    AdjustSize();
}

void TLabel::SetCaption(const String& ACaption) {
    LabelOf(*this).setText(ToQString(ACaption));
    AdjustSize();
}

String TLabel::Caption() const {
    return FromQString(LabelOf(*this).text());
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
    label.resize(width, LineHeight(label.font()) +
                            static_cast<int>(lines.size() - 1) * metrics.lineSpacing());
}

// ---------------------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl<EditWidget>(true, ColorUse::Base)) {
    Impl& impl = VclInternals::Of(*this);
    impl.color = clWindow;
    impl.parentColor = false;
    impl.clickFocus = true;
    SetTabStop(true);
    QLineEdit& edit = LineEditOf(*this);
    edit.setFrame(true);
    edit.setMaxLength(std::numeric_limits<int>::max());
    VclInternals::ApplyColors(*this);
    AdjustHeight();
}

void TEdit::SetText(const String& AText) {
    // The text it holds already changes nothing: no repaint, and the caret, the selection
    // and the undo steps stay.
    QLineEdit& edit = LineEditOf(*this);
    const QString text = ToQString(AText);
    if (text != edit.text())
        edit.setText(text);
}

String TEdit::Text() const {
    return FromQString(LineEditOf(*this).text());
}

void TEdit::AdjustHeight() {
    if (!autoSize_)
        return;
    QLineEdit& edit = LineEditOf(*this);
    edit.resize(edit.width(), LineHeight(edit.font()) + kEditFrameHeight);
}

// ---------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl<QPushButton>(true, ColorUse::None)) {
    VclInternals::Of(*this).clickFocus = true;
    SetTabStop(true);
    QPushButton& button = PushButtonOf(*this);
    // Enter presses a button only as the window decides (see TForm), never through Qt's
    // dialog defaults.
    button.setAutoDefault(false);
    button.setDefault(false);
    QObject::connect(&button, &QPushButton::clicked,
                     [this] { platform::runGuarded([this] { OnClick(this); }); });
}

void TButton::SetCaption(const String& ACaption) {
    PushButtonOf(*this).setText(ToQString(ACaption));
}

String TButton::Caption() const {
    return FromQString(PushButtonOf(*this).text());
}

void TButton::SetDefault(bool ADefault) {
    default_ = ADefault;
}
