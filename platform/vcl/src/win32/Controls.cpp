#include "Controls.hpp"

#include <algorithm>

#include "SysUtils.hpp"
#include "VclWin32.h"

namespace {

// A child window's place in its parent's client area; a form's frame on the desktop.
RECT PlaceOf(const ControlPeer& peer) {
    RECT place;
    HWND window = peer.window.Get();
    GetWindowRect(window, &place);
    // GetWindowRect answers in screen coordinates. The rectangle is mapped as two points, so both
    // corners move and the size stays.
    if (peer.kind != ControlKind::Form)
        MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

} // namespace

void VclInternals::PlaceWindow(TControl& control) {
    HWND window = HwndOf(control);
    const TWinControl* parent = control.Parent();
    // Its hidden name would stay with the old siblings, naming one of them.
    Of(control).nameLabel.Reset();
    if (parent == nullptr) {
        // Hidden, in the window that holds the controls without a parent.
        ShowWindow(window, SW_HIDE);
        ::SetParent(window, Of(*Application).parking.Get());
        return;
    }
    ::SetParent(window, HwndOf(*parent));
    // Among the windowed controls of a parent the later lies in front; controls without a
    // window of their own lie behind the parent's windowed controls.
    SetWindowPos(window, State(control).windowed ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void VclInternals::ShowTabStop(TWinControl& control) {
    HWND window = HwndOf(control);
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    // The complement is taken at the full width of LONG_PTR, so that clearing changes this one bit
    // and keeps the rest of the style.
    style = State(control).tabStop ? (style | WS_TABSTOP) : (style & ~LONG_PTR{WS_TABSTOP});
    SetWindowLongPtrW(window, GWL_STYLE, style);
}

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TControl(AOwner, MakePeer(ControlKind::Plain)) {
    impl_->transparent = true; // a bare control paints nothing
}

TControl::TControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TComponent(AOwner), impl_(std::move(impl)) {
    // Lets code that has just the window handle find the control. The stored pointer is a
    // TControl*, so it must be read back as that type and cast down from there.
    SetWindowLongPtrW(HwndOf(*this), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    VclInternals::ApplyFont(*this);
}

void VclInternals::PlaceControl(TControl& control, int ALeft, int ATop, int AWidth, int AHeight) {
    ControlPeer& peer = Of(control);
    HWND window = peer.window.Get();
    if (peer.kind == ControlKind::Form) {
        // Width and Height are the client area's; the frame is added around it.
        peer.clientWidth = AWidth;
        peer.clientHeight = AHeight;
        if (IsZoomed(window) || IsIconic(window)) {
            // Kept for when the window is restored.
            WINDOWPLACEMENT placement{};
            placement.length = sizeof placement;
            GetWindowPlacement(window, &placement);
            RECT frame{0, 0, AWidth, AHeight};
            AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                               FALSE, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
            placement.rcNormalPosition = {ALeft, ATop, ALeft + frame.right - frame.left,
                                          ATop + frame.bottom - frame.top};
            SetWindowPlacement(window, &placement);
        } else {
            RECT frame{0, 0, AWidth, AHeight};
            AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                               FALSE, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
            SetWindowPos(window, nullptr, ALeft, ATop, frame.right - frame.left,
                         frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    } else {
        SetWindowPos(window, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int TControl::Left() const {
    return PlaceOf(VclInternals::Of(*this)).left;
}
int TControl::Top() const {
    return PlaceOf(VclInternals::Of(*this)).top;
}
int TControl::Width() const {
    // A client rectangle starts at 0, 0, so its right edge is the width. While a form is maximised
    // this is the enlarged width, not the clientWidth that SetBounds stored.
    if (impl_->isForm) {
        RECT client;
        GetClientRect(HwndOf(*this), &client);
        return client.right;
    }
    const RECT place = PlaceOf(VclInternals::Of(*this));
    return place.right - place.left;
}
int TControl::Height() const {
    if (impl_->isForm) {
        RECT client;
        GetClientRect(HwndOf(*this), &client);
        return client.bottom;
    }
    const RECT place = PlaceOf(VclInternals::Of(*this));
    return place.bottom - place.top;
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner)
    : TWinControl(AOwner, MakePeer(ControlKind::Windowed)) {}

TWinControl::TWinControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TControl(AOwner, std::move(impl)) {}

// The system call needs its leading colons, as the plain name would find this method.
void TWinControl::SetFocus() {
    ::SetFocus(HwndOf(*this));
}

// Also false while another program has the focus, since GetFocus then returns null.
bool TWinControl::Focused() const {
    return GetFocus() == HwndOf(*this);
}
