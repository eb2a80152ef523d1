// What the timer does the same on every platform: a setting it already has changes nothing,
// so a running countdown goes on; each platform's UpdateTimer starts the countdown afresh.
// Each platform's countdown calls TimerTick.
#include "ExtCtrls.hpp"

#include "OpenBoxes.h"
#include "VclPlatform.h"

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

void VclInternals::TimerTick(TTimer& timer) {
    TTimer::Impl& impl = Of(timer);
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
