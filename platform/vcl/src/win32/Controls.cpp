#include "Controls.hpp"

#include <algorithm>

#include "SysUtils.hpp"
#include "VclWin32.h"

namespace {

// A child window's place in its parent's client area; a form's frame on the desktop.
RECT PlaceOf(const TControl::Impl& impl) {
    RECT place;
    HWND window = impl.window.Get();
    GetWindowRect(window, &place);
    if (impl.kind != ControlKind::Form)
        MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner)
    : TControl(AOwner, VclInternals::MakeImpl(ControlKind::Plain)) {
    impl_->transparent = true; // a bare control paints nothing
}

TControl::TControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TComponent(AOwner), impl_(std::move(impl)) {
    SetWindowLongPtrW(impl_->window.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    VclInternals::ApplyFont(*this);
}

void TControl::SetParent(TWinControl* AParent) {
    if (!SwitchParent(*this, AParent))
        return;
    HWND window = impl_->window.Get();
    if (AParent == nullptr) {
        // Hidden: a control without a parent shows nowhere.
        ShowWindow(window, SW_HIDE);
        ::SetParent(window, VclInternals::Of(*Application).parking.Get());
        return;
    }
    ::SetParent(window, VclInternals::Of(*AParent).window.Get());
    // Among the windowed controls of a parent the later lies in front; controls without a
    // window of their own lie behind the parent's windowed controls.
    SetWindowPos(window, impl_->windowed ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    JoinParentLists(*this);
    VclInternals::ApplyFont(*this);
    VclInternals::ApplyColors(*this);
    VclInternals::ApplyBiDiMode(*this);
    if (impl_->visible)
        ShowWindow(window, SW_SHOWNA);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    HWND window = impl_->window.Get();
    if (impl_->kind == ControlKind::Form) {
        // Width and Height are the client area's; the frame is added around it.
        impl_->clientWidth = AWidth;
        impl_->clientHeight = AHeight;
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
    BoundsChanged();
}

int TControl::Left() const {
    return PlaceOf(*impl_).left;
}
int TControl::Top() const {
    return PlaceOf(*impl_).top;
}
int TControl::Width() const {
    if (impl_->kind == ControlKind::Form) {
        RECT client;
        GetClientRect(impl_->window.Get(), &client);
        return client.right;
    }
    const RECT place = PlaceOf(*impl_);
    return place.right - place.left;
}
int TControl::Height() const {
    if (impl_->kind == ControlKind::Form) {
        RECT client;
        GetClientRect(impl_->window.Get(), &client);
        return client.bottom;
    }
    const RECT place = PlaceOf(*impl_);
    return place.bottom - place.top;
}

void TControl::SetVisible(bool AVisible) {
    impl_->visible = AVisible;
    // A control without a parent has nowhere to show; a form is a window of its own.
    if (impl_->parent != nullptr || impl_->kind == ControlKind::Form)
        ShowWindow(impl_->window.Get(), AVisible ? SW_SHOWNA : SW_HIDE);
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl(ControlKind::Windowed)) {}

TWinControl::TWinControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TControl(AOwner, std::move(impl)) {}

void TWinControl::SetTabStop(bool ATabStop) {
    Impl& impl = VclInternals::Of(*this);
    impl.tabStop = ATabStop;
    HWND window = impl.window.Get();
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    style = ATabStop ? (style | WS_TABSTOP) : (style & ~LONG_PTR{WS_TABSTOP});
    SetWindowLongPtrW(window, GWL_STYLE, style);
}

void TWinControl::SetFocus() {
    ::SetFocus(VclInternals::Of(*this).window.Get());
}

bool TWinControl::Focused() const {
    return GetFocus() == VclInternals::Of(*this).window.Get();
}
