// What every platform's timer keeps beside its countdown. Each platform's TTimer::Impl derives
// from it; ExtCtrlsCommon.cpp holds what works on it alone.
#pragma once

#include <memory>

struct TimerState {
    bool enabled = true;
    unsigned interval = 1000;
    bool inTick = false; // its handler runs now
    // Owned by the timer alone: a weak copy taken before a tick expires when the tick's
    // handler destroys the timer.
    std::shared_ptr<const bool> liveness = std::make_shared<const bool>(true);
};
