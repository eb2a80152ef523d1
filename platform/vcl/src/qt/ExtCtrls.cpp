#include "ExtCtrls.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>
#include <limits>

#include "VclWidgets.h"

// What the panel's widget paints on.
struct PanelCanvas {
    QPainter& painter;
    const QWidget& widget;
};

namespace {

// A panel's widget paints the panel (VclInternals::PaintPanel).
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(const TPanel* owner) : panel(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PanelCanvas canvas{painter, *this};
        const QRect area = rect();
        VclInternals::PaintPanel(*panel, canvas,
                                 {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
    }

private:
    const TPanel* panel; // paints only while the panel lives: it owns the widget
};

QRect QRectOf(const AreaRect& area) {
    return QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1));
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

DueTicks& DueTicksOf(const TimerPeer& peer) {
    return static_cast<DueTicks&>(*peer.dueTicks);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TPanel

void VclInternals::DrawBevelEdges(PanelCanvas& canvas, const TPanel&, const AreaRect& area,
                                  bool lowered, int width) {
    qDrawShadePanel(&canvas.painter, QRectOf(area), canvas.widget.palette(), lowered, width,
                    nullptr);
}

void VclInternals::DrawPanelCaption(PanelCanvas& canvas, const TPanel&, const AreaRect& area,
                                    const String& caption, TAlignment alignment) {
    canvas.painter.setPen(canvas.widget.palette().color(QPalette::WindowText));
    canvas.painter.setFont(canvas.widget.font());
    const Qt::Alignment horizontal = alignment == taLeftJustify    ? Qt::AlignLeft
                                     : alignment == taRightJustify ? Qt::AlignRight
                                                                   : Qt::AlignHCenter;
    canvas.painter.drawText(QRectOf(area),
                            static_cast<int>(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine,
                            ToQString(caption));
}

TPanel::TPanel(TComponent* AOwner)
    : TWinControl(AOwner, MakePeer<PanelWidget>(true, ColorUse::Background, this)) {
    VclInternals::ApplyColors(*this);
}

// ---------------------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), impl_(std::make_unique<TimerPeer>()) {
    TimerPeer& peer = VclInternals::Of(*this);
    peer.timer.setTimerType(Qt::PreciseTimer); // a tick never comes early
    peer.dueTicks = std::make_unique<DueTicks>(*this);
    QObject::connect(&peer.timer, &QTimer::timeout,
                     [this] { DueTicksOf(VclInternals::Of(*this)).Queue(); });
    UpdateTimer();
}

void VclInternals::StopCountdown(TTimer& timer) {
    Of(timer).timer.stop();
    DueTicksOf(Of(timer)).Drop();
}

bool VclInternals::StartCountdown(TTimer& timer) {
    QTimer& countdown = Of(timer).timer;
    const unsigned longest = static_cast<unsigned>(std::numeric_limits<int>::max());
    countdown.start(static_cast<int>(std::min(State(timer).interval, longest)));
    // Qt reports a countdown it could not have (no event loop on this thread, no timer
    // left) only as a warning; the timer then has no id.
    return countdown.timerId() > 0;
}
