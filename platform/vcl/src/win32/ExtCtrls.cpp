#include "ExtCtrls.hpp"

#include <algorithm>

#include "SysUtils.hpp"
#include "VclWin32.h"

// What a panel is painted on.
struct PanelCanvas {
    HDC dc;
};

namespace {

RECT RectOf(const AreaRect& area) {
    return {area.left, area.top, area.right, area.bottom};
}

} // namespace

// A raised bevel is lit from the top left, in the button highlight there and the button shadow
// at the bottom right; a lowered one the other way round. (DrawEdge's raised outer edge takes
// the 3-D light colour instead, which is darker than a button face in today's schemes.)
void VclInternals::DrawBevelEdges(PanelCanvas& canvas, const TPanel&, const AreaRect& area,
                                  bool lowered, int width) {
    const HBRUSH lit = GetSysColorBrush(lowered ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    const HBRUSH shaded = GetSysColorBrush(lowered ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    RECT ring = RectOf(area);
    for (int i = 0; i < width; ++i) {
        const RECT top{ring.left, ring.top, ring.right, ring.top + 1};
        const RECT left{ring.left, ring.top, ring.left + 1, ring.bottom};
        const RECT bottom{ring.left, ring.bottom - 1, ring.right, ring.bottom};
        const RECT right{ring.right - 1, ring.top, ring.right, ring.bottom};
        FillRect(canvas.dc, &top, lit);
        FillRect(canvas.dc, &left, lit);
        FillRect(canvas.dc, &bottom, shaded);
        FillRect(canvas.dc, &right, shaded);
        InflateRect(&ring, -1, -1);
    }
}

void VclInternals::DrawPanelCaption(PanelCanvas& canvas, const TPanel& panel, const AreaRect& area,
                                    const String& caption, TAlignment alignment) {
    const std::wstring text = Widen(caption);
    const UINT horizontal = alignment == taLeftJustify    ? DT_LEFT
                            : alignment == taRightJustify ? DT_RIGHT
                                                          : DT_CENTER;
    RECT place = RectOf(area);
    HGDIOBJ old = SelectObject(canvas.dc, WindowFont(HwndOf(panel)));
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextColor(canvas.dc, ColorRefOf(panel.Font().Color));
    DrawTextW(canvas.dc, text.c_str(), static_cast<int>(text.size()), &place,
              horizontal | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(canvas.dc, old);
}

void DrawPanel(const TPanel& panel, HDC dc) {
    const ControlPeer& peer = VclInternals::Of(panel);
    RECT area;
    GetClientRect(peer.window.Get(), &area);
    FillRect(dc, &area, static_cast<HBRUSH>(peer.brush.Get()));
    PanelCanvas canvas{dc};
    VclInternals::PaintPanel(panel, canvas, {area.left, area.top, area.right, area.bottom});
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
