#include "ExtCtrls.hpp"

#include <algorithm>

#include "SysUtils.hpp"
#include "VclWin32.h"

namespace {

void Repaint(const TControl& control) {
    InvalidateRect(VclInternals::Of(control).window.Get(), nullptr, TRUE);
}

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

void VclInternals::DrawPanel(TControl& panel, HDC dc) {
    TControl::Impl& impl = Of(panel);
    RECT area;
    GetClientRect(impl.window.Get(), &area);
    FillRect(dc, &area, static_cast<HBRUSH>(impl.brush.Get()));
    DrawBevel(dc, area, impl.bevelOuter, impl.bevelWidth);
    InflateRect(&area, -impl.borderWidth, -impl.borderWidth);
    DrawBevel(dc, area, impl.bevelInner, impl.bevelWidth);
    const int length = GetWindowTextLengthW(impl.window.Get());
    if (length == 0)
        return;
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(impl.window.Get(), caption.data(), length + 1);
    const UINT horizontal = impl.alignment == taLeftJustify    ? DT_LEFT
                            : impl.alignment == taRightJustify ? DT_RIGHT
                                                               : DT_CENTER;
    HGDIOBJ old = SelectObject(dc, impl.fontHandle.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorRefOf(panel.Font().Color));
    DrawTextW(dc, caption.c_str(), length, &area,
              horizontal | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

// ---------------------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl(ControlKind::Panel)) {
    VclInternals::ApplyColors(*this);
}

void TPanel::SetCaption(const String& ACaption) {
    SetWindowTextW(VclInternals::Of(*this).window.Get(), Widen(ACaption).c_str());
    Repaint(*this);
}

String TPanel::Caption() const {
    HWND window = VclInternals::Of(*this).window.Get();
    const int length = GetWindowTextLengthW(window);
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    return Narrow(caption.data(), GetWindowTextW(window, caption.data(), length + 1));
}

void TPanel::SetBevelOuter(TBevelCut ABevel) {
    VclInternals::Of(*this).bevelOuter = ABevel;
    Repaint(*this);
}

TBevelCut TPanel::BevelOuter() const {
    return VclInternals::Of(*this).bevelOuter;
}

void TPanel::SetBevelInner(TBevelCut ABevel) {
    VclInternals::Of(*this).bevelInner = ABevel;
    Repaint(*this);
}

TBevelCut TPanel::BevelInner() const {
    return VclInternals::Of(*this).bevelInner;
}

void TPanel::SetBevelWidth(int AWidth) {
    VclInternals::Of(*this).bevelWidth = std::max(AWidth, 0);
    Repaint(*this);
}

int TPanel::BevelWidth() const {
    return VclInternals::Of(*this).bevelWidth;
}

void TPanel::SetBorderWidth(int AWidth) {
    VclInternals::Of(*this).borderWidth = std::max(AWidth, 0);
    Repaint(*this);
}

int TPanel::BorderWidth() const {
    return VclInternals::Of(*this).borderWidth;
}

void TPanel::SetAlignment(TAlignment AAlignment) {
    VclInternals::Of(*this).alignment = AAlignment;
    Repaint(*this);
}

TAlignment TPanel::Alignment() const {
    return VclInternals::Of(*this).alignment;
}

// ---------------------------------------------------------------------------------------
// TTimer

namespace {

constexpr UINT_PTR kTimerId = 1;

} // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), impl_(std::make_unique<Impl>()) {
    RegisterWindowClasses();
    // A message-only window: it is never shown and needs no desktop.
    HWND window = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        throw Exception("Not enough timers available");
    impl_->window.Reset(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    UpdateTimer();
}

TTimer::~TTimer() = default;

void TTimer::UpdateTimer() {
    HWND window = impl_->window.Get();
    KillTimer(window, kTimerId);
    if (!impl_->enabled || impl_->interval == 0)
        return;
    // Setting the timer anew starts its countdown afresh; the system's ticks are messages
    // made when the queue is empty, so they never pile up and late ones are not made up.
    const UINT interval = std::min<unsigned>(impl_->interval, USER_TIMER_MAXIMUM);
    if (SetTimer(window, kTimerId, interval, nullptr) == 0)
        throw Exception("Not enough timers available");
}
