// What the panel and the timer do the same on every back end: the panel's settings (its back
// end draws them), and the timer's, where a setting it already has changes nothing, so a
// running countdown goes on, while a changed one starts the countdown afresh. Each back end's
// countdown calls TimerTick.
#include "ExtCtrls.hpp"

#include <algorithm>

#include "Backend.h"
#include "OpenBoxes.h"
#include "SysUtils.hpp"

// ---------------------------------------------------------------------------------------
// TPanel

namespace {

// Draws the bevel along the area's edges and takes its width off the area.
void DrawBevel(const TPanel& panel, PanelCanvas& canvas, AreaRect& area, TBevelCut cut) {
    const int width = panel.BevelWidth();
    if (cut == bvNone || width <= 0)
        return;
    if (cut != bvSpace)
        VclInternals::DrawBevelEdges(canvas, panel, area, cut == bvLowered, width);
    area.Shrink(width);
}

} // namespace

void VclInternals::PaintPanel(const TPanel& panel, PanelCanvas& canvas, AreaRect area) {
    DrawBevel(panel, canvas, area, panel.BevelOuter());
    area.Shrink(panel.BorderWidth());
    DrawBevel(panel, canvas, area, panel.BevelInner());
    const String caption = panel.Caption();
    if (!caption.empty())
        DrawPanelCaption(canvas, panel, area, caption, panel.Alignment());
}

void TPanel::SetCaption(const String& ACaption) {
    VclInternals::SetControlText(*this, ACaption);
    VclInternals::Repaint(*this);
}

String TPanel::Caption() const {
    return VclInternals::ControlText(*this);
}

void TPanel::SetBevelOuter(TBevelCut ABevel) {
    bevelOuter_ = ABevel;
    VclInternals::Repaint(*this);
}

TBevelCut TPanel::BevelOuter() const {
    return bevelOuter_;
}

void TPanel::SetBevelInner(TBevelCut ABevel) {
    bevelInner_ = ABevel;
    VclInternals::Repaint(*this);
}

TBevelCut TPanel::BevelInner() const {
    return bevelInner_;
}

void TPanel::SetBevelWidth(int AWidth) {
    bevelWidth_ = std::max(AWidth, 0);
    VclInternals::Repaint(*this);
}

int TPanel::BevelWidth() const {
    return bevelWidth_;
}

void TPanel::SetBorderWidth(int AWidth) {
    borderWidth_ = std::max(AWidth, 0);
    VclInternals::Repaint(*this);
}

int TPanel::BorderWidth() const {
    return borderWidth_;
}

void TPanel::SetAlignment(TAlignment AAlignment) {
    alignment_ = AAlignment;
    VclInternals::Repaint(*this);
}

TAlignment TPanel::Alignment() const {
    return alignment_;
}

// ---------------------------------------------------------------------------------------
// TTimer

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool AEnabled) {
    if (AEnabled == impl_->enabled)
        return;
    impl_->enabled = AEnabled;
    UpdateTimer();
}

bool TTimer::Enabled() const {
    return impl_->enabled;
}

void TTimer::SetInterval(unsigned AInterval) {
    if (AInterval == impl_->interval)
        return;
    impl_->interval = AInterval;
    UpdateTimer();
}

unsigned TTimer::Interval() const {
    return impl_->interval;
}

void TTimer::UpdateTimer() {
    VclInternals::StopCountdown(*this);
    if (!impl_->enabled || impl_->interval == 0)
        return;
    if (!VclInternals::StartCountdown(*this))
        throw Exception("Not enough timers available");
}

void VclInternals::TimerTick(TTimer& timer) {
    TTimer::Impl& impl = State(timer);
    // A tick due while a box is open is dropped rather than kept for later: the box may have
    // been opened by this timer's own handler, and a later tick would open the next box
    // behind it, and so on. A tick due while the handler still runs (inside a box's loop, or
    // a loop of its own) is dropped for the same reason.
    if (AnyMessageBoxOpen() || impl.inTick)
        return;
    const std::weak_ptr<const bool> alive = impl.liveness;
    impl.inTick = true;
    RunGuarded([&timer] { timer.OnTimer(&timer); });
    if (!alive.expired()) // the handler may have destroyed the timer
        impl.inTick = false;
}
