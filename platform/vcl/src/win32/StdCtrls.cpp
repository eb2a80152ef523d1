#include "StdCtrls.hpp"

#include <algorithm>

#include "VclWin32.h"

namespace {

// An edit box is as high as its font's line plus its sunken frame and margins.
constexpr int kEditFrameHeight = 8;

// The text's extent in the font the control's window draws with: the widest line, and the
// lines' height.
SIZE TextExtent(const ControlPeer& peer, const String& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, WindowFont(peer.window.Get()));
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

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, MakePeer(ControlKind::Label)) {
    AdjustSize();
}

void TLabel::AdjustSize() {
    if (!autoSize_)
        return;
    // As wide as the caption's longest line, as high as its lines; the left and top stay.
    const ControlPeer& peer = VclInternals::Of(*this);
    const SIZE extent = TextExtent(peer, Caption());
    Resize(peer.window.Get(), extent.cx, extent.cy);
}

// ---------------------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, MakePeer(ControlKind::Edit)) {
    SendMessageW(HwndOf(*this), EM_SETLIMITTEXT, 0, 0); // no limit but the system's
    VclInternals::SetUpNewEdit(*this);
}

void TEdit::AdjustHeight() {
    if (!autoSize_)
        return;
    const ControlPeer& peer = VclInternals::Of(*this);
    Resize(peer.window.Get(), Width(), TextExtent(peer, String()).cy + kEditFrameHeight);
}

// ---------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, MakePeer(ControlKind::Button)) {
    SetTabStop(true);
}

void TButton::SetDefault(bool ADefault) {
    default_ = ADefault;
    // The default button shows its thicker frame.
    SendMessageW(HwndOf(*this), BM_SETSTYLE, ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}
