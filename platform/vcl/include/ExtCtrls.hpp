// The extra controls: panel and timer.
#pragma once

#include <memory>

#include "Controls.hpp"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A container drawn as a frame: from the outside in, the outer bevel, a border of
// BorderWidth pixels in the panel's colour, the inner bevel, then the caption in the middle
// area, aligned by Alignment. Defaults: raised outer bevel, no inner bevel, bevel width 1,
// border width 0, caption centred, not a tab stop.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);

    void SetCaption(const String& ACaption);
    String Caption() const;
    void SetBevelOuter(TBevelCut ABevel);
    TBevelCut BevelOuter() const;
    void SetBevelInner(TBevelCut ABevel);
    TBevelCut BevelInner() const;
    void SetBevelWidth(int AWidth);
    int BevelWidth() const;
    void SetBorderWidth(int AWidth);
    int BorderWidth() const;
    void SetAlignment(TAlignment AAlignment);
    TAlignment Alignment() const;

private:
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TAlignment alignment_ = taCenter;
};

// Raises OnTimer every Interval milliseconds while enabled (enabled by default, interval
// 1000). Setting the value it already has changes nothing, so a running countdown goes on; a
// changed interval, or enabling a disabled timer, starts the countdown afresh, the first tick
// a whole interval later. Interval 0 never ticks. A tick whose handler is late is not made
// up later, and ticks never pile up. A tick that falls due while one of the library's message
// boxes is open (ShowMessage, the error boxes) is dropped, so that a handler that opens a box
// cannot open a second one behind it. OnTimer runs under the application's error report.
// Raises Exception("Not enough timers available") from the call that asked for a countdown
// (SetEnabled(true), SetInterval while enabled, or the construction, since a new timer is
// enabled) when the system supplies none; the settings keep the asked values.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    void SetEnabled(bool AEnabled);
    bool Enabled() const;
    void SetInterval(unsigned AInterval);
    unsigned Interval() const;

    TNotifyEvent OnTimer;

    struct Impl;

private:
    void UpdateTimer();
    friend struct VclInternals;
    std::unique_ptr<Impl> impl_;
};
