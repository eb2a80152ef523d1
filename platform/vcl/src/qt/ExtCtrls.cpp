#include "ExtCtrls.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>
#include <limits>

#include "SysUtils.hpp"
#include "VclWidgets.h"

namespace {

// A panel draws its own frame: outer bevel, border, inner bevel, caption.
class PanelWidget : public QWidget {
public:
    TBevelCut outer = bvRaised;
    TBevelCut inner = bvNone;
    int bevelWidth = 1;
    int borderWidth = 0;
    TAlignment alignment = taCenter;
    QString caption;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect area = rect();
        DrawBevel(painter, area, outer);
        area.adjust(borderWidth, borderWidth, -borderWidth, -borderWidth);
        DrawBevel(painter, area, inner);
        if (caption.isEmpty())
            return;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const Qt::Alignment horizontal = alignment == taLeftJustify    ? Qt::AlignLeft
                                         : alignment == taRightJustify ? Qt::AlignRight
                                                                       : Qt::AlignHCenter;
        painter.drawText(area, static_cast<int>(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine,
                         caption);
    }

private:
    // Draws the bevel along the area's edges and takes its width off the area.
    void DrawBevel(QPainter& painter, QRect& area, TBevelCut cut) const {
        if (cut == bvNone || bevelWidth <= 0)
            return;
        if (cut != bvSpace)
            qDrawShadePanel(&painter, area, palette(), cut == bvLowered, bevelWidth, nullptr);
        area.adjust(bevelWidth, bevelWidth, -bevelWidth, -bevelWidth);
    }
};

PanelWidget& PanelOf(const TControl& control) {
    return static_cast<PanelWidget&>(*VclInternals::Of(control).widget);
}

// On the platform a timer's tick is made only when the queue holds nothing else, so input that
// waits (a click on "Stop", the window's closing) is handled before a tick that fell due while
// a handler ran. Qt runs a due countdown before the window system's events, so the countdown
// here only queues the tick, at the lowest priority, behind what is already waiting: posted
// events in order of priority, and the window system's events, which Qt delivers before it
// takes the next posted one. A tick already queued is not queued again, and stopping or
// restarting the countdown drops it.
QEvent::Type DueTickEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class DueTicks : public QObject {
public:
    explicit DueTicks(TTimer& owner) : timer(owner) {}

    void Queue() {
        if (queued)
            return;
        queued = true;
        QCoreApplication::postEvent(this, new QEvent(DueTickEvent()), Qt::LowEventPriority);
    }
    void Drop() {
        queued = false;
        QCoreApplication::removePostedEvents(this, DueTickEvent());
    }

    bool event(QEvent* event) override {
        if (event->type() != DueTickEvent())
            return QObject::event(event);
        if (queued) {
            queued = false;
            VclInternals::TimerTick(timer);
        }
        return true;
    }

private:
    TTimer& timer;
    bool queued = false;
};

DueTicks& DueTicksOf(const TTimer::Impl& impl) {
    return static_cast<DueTicks&>(*impl.dueTicks);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl<PanelWidget>(true, ColorUse::Background)) {
    VclInternals::ApplyColors(*this);
}

void TPanel::SetCaption(const String& ACaption) {
    PanelOf(*this).caption = ToQString(ACaption);
    PanelOf(*this).update();
}

String TPanel::Caption() const {
    return FromQString(PanelOf(*this).caption);
}

void TPanel::SetBevelOuter(TBevelCut ABevel) {
    PanelOf(*this).outer = ABevel;
    PanelOf(*this).update();
}

TBevelCut TPanel::BevelOuter() const {
    return PanelOf(*this).outer;
}

void TPanel::SetBevelInner(TBevelCut ABevel) {
    PanelOf(*this).inner = ABevel;
    PanelOf(*this).update();
}

TBevelCut TPanel::BevelInner() const {
    return PanelOf(*this).inner;
}

void TPanel::SetBevelWidth(int AWidth) {
    PanelOf(*this).bevelWidth = std::max(AWidth, 0);
    PanelOf(*this).update();
}

int TPanel::BevelWidth() const {
    return PanelOf(*this).bevelWidth;
}

void TPanel::SetBorderWidth(int AWidth) {
    PanelOf(*this).borderWidth = std::max(AWidth, 0);
    PanelOf(*this).update();
}

int TPanel::BorderWidth() const {
    return PanelOf(*this).borderWidth;
}

void TPanel::SetAlignment(TAlignment AAlignment) {
    PanelOf(*this).alignment = AAlignment;
    PanelOf(*this).update();
}

TAlignment TPanel::Alignment() const {
    return PanelOf(*this).alignment;
}

// ---------------------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), impl_(std::make_unique<Impl>()) {
    impl_->timer.setTimerType(Qt::PreciseTimer); // a tick never comes early
    impl_->dueTicks = std::make_unique<DueTicks>(*this);
    QObject::connect(&impl_->timer, &QTimer::timeout, [this] { DueTicksOf(*impl_).Queue(); });
    UpdateTimer();
}

TTimer::~TTimer() = default;

void TTimer::UpdateTimer() {
    QTimer& timer = impl_->timer;
    timer.stop();
    DueTicksOf(*impl_).Drop();
    if (!impl_->enabled || impl_->interval == 0)
        return;
    const unsigned longest = static_cast<unsigned>(std::numeric_limits<int>::max());
    timer.start(static_cast<int>(std::min(impl_->interval, longest)));
    // Qt reports a countdown it could not have (no event loop on this thread, no timer
    // left) only as a warning; the timer then has no id.
    if (timer.timerId() <= 0)
        throw Exception("Not enough timers available");
}
