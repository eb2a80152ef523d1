#include "StdCtrls.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <limits>

#include "VclQt.h"
#include "VclWidgets.h"

namespace {

// An edit box is as high as its font's line plus its sunken frame and margins: 21 pixels with
// the window's font, 32 with height -19.
constexpr int kEditFrameHeight = 8;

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
// and not the panel or window under it. Its frame, most of what its paint costs (antialiased
// rounded lines), is drawn once over that colour and copied from then on, the same pixels,
// while its size, state, palette and backdrop stay.
class EditWidget : public QLineEdit {
public:
    EditWidget();

    // Draws the frame the style draws for the option, from the copy when it still holds.
    void PaintFrame(const QStyleOptionFrame& option, QPainter& painter, const QStyle& style) const {
        const qreal ratio = painter.device()->devicePixelRatioF();
        const FrameKey key{option.rect.size(), option.state,     option.palette.cacheKey(),
                           option.lineWidth,   option.direction, ratio,
                           backdrop_.rgba()};
        if (!(key == frameKey_) || frame_.isNull()) {
            frame_ = QPixmap(option.rect.size() * ratio);
            frame_.setDevicePixelRatio(ratio);
            frame_.fill(backdrop_);
            QPainter framePainter(&frame_);
            framePainter.setPen(painter.pen());
            framePainter.setBrush(painter.brush());
            framePainter.setFont(painter.font());
            framePainter.setRenderHints(painter.renderHints());
            QStyleOptionFrame atOrigin = option;
            atOrigin.rect.moveTopLeft(QPoint(0, 0));
            style.drawPrimitive(QStyle::PE_PanelLineEdit, &atOrigin, &framePainter, this);
            frameKey_ = key;
        }
        painter.drawPixmap(option.rect.topLeft(), frame_);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        backdrop_ = BackdropColor(*this);
        {
            QPainter painter(this);
            painter.fillRect(event->rect(), backdrop_);
        }
        QLineEdit::paintEvent(event);
    }

private:
    struct FrameKey {
        QSize size;
        QStyle::State state;
        qint64 palette = 0;
        int lineWidth = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qreal ratio = 0;
        QRgb backdrop = 0;
        bool operator==(const FrameKey&) const = default;
    };

    QColor backdrop_;
    mutable FrameKey frameKey_; // the copy of the frame, kept by painting
    mutable QPixmap frame_;
};

// The application's style for edit boxes, but for their frames, which they copy (see
// EditWidget). Where a painter scales or moves by part of a pixel, the style draws the frame
// itself.
class EditFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* edit =
            element == PE_PanelLineEdit ? dynamic_cast<const EditWidget*>(widget) : nullptr;
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        const QTransform& transform = painter->transform();
        const bool whole = transform.type() <= QTransform::TxTranslate &&
                           transform.dx() == std::round(transform.dx()) &&
                           transform.dy() == std::round(transform.dy());
        if (edit == nullptr || frame == nullptr || !whole) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        edit->PaintFrame(*frame, *painter, *baseStyle());
    }
};

// One for all edit boxes, of the application's kind of style, owned by the application; null
// when that kind cannot be made anew (then the boxes draw with the application's own).
QStyle* EditStyle() {
    static QPointer<EditFrameStyle> style;
    if (style == nullptr) {
        if (QStyle* base = QStyleFactory::create(QApplication::style()->name())) {
            style = new EditFrameStyle(base); // which takes it
            style->setParent(QCoreApplication::instance());
        }
    }
    return style;
}

EditWidget::EditWidget() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QStyle* style = EditStyle())
        setStyle(style);
}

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

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, MakePeer<EditWidget>(true, ColorUse::Base)) {
    VclInternals::Of(*this).clickFocus = true;
    QLineEdit& edit = LineEditOf(*this);
    edit.setFrame(true);
    edit.setMaxLength(std::numeric_limits<int>::max());
    VclInternals::SetUpNewEdit(*this);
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

void VclInternals::PressButton(TButton& button) {
    PushButtonOf(button).click();
}
