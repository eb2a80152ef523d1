// What the timer does the same on every platform: a setting it already has changes nothing,
// so a running countdown goes on; each platform's UpdateTimer starts the countdown afresh.
#include "ExtCtrls.hpp"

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
