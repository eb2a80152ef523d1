#include "StdCtrls.hpp"

#include <algorithm>

#include "VclWin32.h"

namespace {

// An edit box is as high as its font's line plus its sunken frame and margins.
constexpr int kEditFrameHeight = 8;

String WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    return Narrow(text.data(), copied);
}

void SetWindowText(HWND window, const String& text) {
    SetWindowTextW(window, Widen(text).c_str());
}

// The text's extent in the control's font: the widest line, and the lines' height.
SIZE TextExtent(const TControl::Impl& impl, const String& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, impl.fontHandle.Get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE extent{0, metrics.tmHeight};
    if (!text.empty()) {
        const std::wstring wide = Widen(text);
        RECT area{0, 0, 0, 0};
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area,
                  DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS);
        extent = {area.right, std::max<LONG>(area.bottom, metrics.tmHeight)};
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return extent;
}

void Resize(HWND window, int width, int height) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, VclInternals::MakeImpl(ControlKind::Label)) {
    AdjustSize();
}

void TLabel::SetCaption(const String& ACaption) {
    SetWindowText(VclInternals::Of(*this).window.Get(), ACaption);
    AdjustSize();
}

String TLabel::Caption() const {
    return WindowText(VclInternals::Of(*this).window.Get());
}

void TLabel::AdjustSize() {
    if (!autoSize_)
        return;
    // As wide as the caption's longest line, as high as its lines; the left and top stay.
    const TControl::Impl& impl = VclInternals::Of(*this);
    const SIZE extent = TextExtent(impl, Caption());
    Resize(impl.window.Get(), extent.cx, extent.cy);
}

// ---------------------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, VclInternals::MakeImpl(ControlKind::Edit)) {
    Impl& impl = VclInternals::Of(*this);
    impl.color = clWindow;
    impl.parentColor = false;
    SetTabStop(true);
    SendMessageW(impl.window.Get(), EM_SETLIMITTEXT, 0, 0); // no limit but the system's
    VclInternals::ApplyColors(*this);
    AdjustHeight();
}

void TEdit::SetText(const String& AText) {
    SetWindowText(VclInternals::Of(*this).window.Get(), AText);
}

String TEdit::Text() const {
    return WindowText(VclInternals::Of(*this).window.Get());
}

void TEdit::AdjustHeight() {
    if (!autoSize_)
        return;
    const TControl::Impl& impl = VclInternals::Of(*this);
    Resize(impl.window.Get(), Width(), TextExtent(impl, String()).cy + kEditFrameHeight);
}

// ---------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl(ControlKind::Button)) {
    SetTabStop(true);
}

void TButton::SetCaption(const String& ACaption) {
    SetWindowText(VclInternals::Of(*this).window.Get(), ACaption);
}

String TButton::Caption() const {
    return WindowText(VclInternals::Of(*this).window.Get());
}

void TButton::SetDefault(bool ADefault) {
    default_ = ADefault;
    // The default button shows its thicker frame.
    SendMessageW(VclInternals::Of(*this).window.Get(), BM_SETSTYLE,
                 ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}
