#include "ExtCtrls.hpp"

#include <algorithm>

#include "SysUtils.hpp"
#include "VclWin32.h"

namespace {

// Draws the bevel along the area's edges and takes its width off the area. A raised bevel is
// lit from the top left, in the button highlight there and the button shadow at the bottom
// right; a lowered one the other way round. (DrawEdge's raised outer edge takes the 3-D light
// colour instead, which is darker than a button face in today's schemes.)
void DrawBevel(HDC dc, RECT& area, TBevelCut cut, int width) {
    if (cut == bvNone || width <= 0)
        return;
    const HBRUSH lit = GetSysColorBrush(cut == bvLowered ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    const HBRUSH shaded = GetSysColorBrush(cut == bvLowered ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    for (int i = 0; i < width; ++i) {
        if (cut != bvSpace) {
            const RECT top{area.left, area.top, area.right, area.top + 1};
            const RECT left{area.left, area.top, area.left + 1, area.bottom};
            const RECT bottom{area.left, area.bottom - 1, area.right, area.bottom};
            const RECT right{area.right - 1, area.top, area.right, area.bottom};
            FillRect(dc, &top, lit);
            FillRect(dc, &left, lit);
            FillRect(dc, &bottom, shaded);
            FillRect(dc, &right, shaded);
        }
        InflateRect(&area, -1, -1);
    }
}

} // namespace

void DrawPanel(const TPanel& panel, HDC dc) {
    const ControlPeer& peer = VclInternals::Of(panel);
    RECT area;
    GetClientRect(peer.window.Get(), &area);
    FillRect(dc, &area, static_cast<HBRUSH>(peer.brush.Get()));
    DrawBevel(dc, area, panel.BevelOuter(), panel.BevelWidth());
    InflateRect(&area, -panel.BorderWidth(), -panel.BorderWidth());
    DrawBevel(dc, area, panel.BevelInner(), panel.BevelWidth());
    const std::wstring caption = Widen(panel.Caption());
    if (caption.empty())
        return;
    const TAlignment alignment = panel.Alignment();
    const UINT horizontal = alignment == taLeftJustify    ? DT_LEFT
                            : alignment == taRightJustify ? DT_RIGHT
                                                          : DT_CENTER;
    HGDIOBJ old = SelectObject(dc, WindowFont(peer.window.Get()));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorRefOf(panel.Font().Color));
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &area,
              horizontal | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

// ---------------------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, MakePeer(ControlKind::Panel)) {
    VclInternals::ApplyColors(*this);
}

// ---------------------------------------------------------------------------------------
// TTimer

namespace {

constexpr UINT_PTR kTimerId = 1;

} // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), impl_(std::make_unique<TimerPeer>()) {
    RegisterWindowClasses();
    // A message-only window: it is never shown and needs no desktop.
    HWND window = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        throw Exception("Not enough timers available");
    VclInternals::Of(*this).window.Reset(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    UpdateTimer();
}

void VclInternals::StopCountdown(TTimer& timer) {
    KillTimer(Of(timer).window.Get(), kTimerId);
}

// Setting the timer anew starts its countdown afresh; the system's ticks are messages made
// when the queue is empty, so they never pile up and late ones are not made up.
bool VclInternals::StartCountdown(TTimer& timer) {
    const UINT interval = std::min<unsigned>(State(timer).interval, USER_TIMER_MAXIMUM);
    return SetTimer(Of(timer).window.Get(), kTimerId, interval, nullptr) != 0;
}
