// The names screen readers announce, as the system's accessibility layer derives them: a
// classic edit box is named by the static text just before it among its siblings, in the
// order of their windows (from the topmost down), as a dialog's controls lie in the order
// they were made. The layer looks back past other boxes (up to one that starts a group of tab
// stops) to the nearest static text, so a box with no text of its own just before it would
// take another box's caption. A hidden static text names a box that no shown caption can
// stand before, as the layer's documentation has controls without captions named.
#include <richedit.h>

#include "VclWin32.h"

namespace {

// Whether the window covers any part of a windowed sibling other than the box: brought up
// beside the box, it would then lie in front of that sibling. A sibling counts when it is to be
// shown with its parent (which may not show yet).
bool CoversASibling(HWND label, HWND box) {
    RECT area;
    GetWindowRect(label, &area);
    for (HWND sibling = GetWindow(label, GW_HWNDFIRST); sibling != nullptr;
         sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        RECT other, common;
        const bool shown = (GetWindowLongPtrW(sibling, GWL_STYLE) & WS_VISIBLE) != 0;
        if (sibling != label && sibling != box && shown && GetWindowRect(sibling, &other) &&
            IntersectRect(&common, &area, &other))
            return true;
    }
    return false;
}

// Lays the label's window just above the box's among their siblings.
void PlaceJustBefore(HWND label, HWND box) {
    HWND above = GetWindow(box, GW_HWNDPREV);
    if (above != label)
        SetWindowPos(label, above != nullptr ? above : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace

// The library lays the labels behind every windowed control, so no box has its caption just
// before it: the caption's window is brought to just above its box where it is a sibling of
// the box that lies over nothing else, and names it whole. Any other name (a part of one
// heading over several boxes, a heading inside a panel, a pane with no caption) goes to a
// hidden static text of the box's own, laid there instead. A rich edit is told the name too:
// from Windows 8 on it answers UI Automation's clients itself (EM_SETUIANAME); older rich
// edits, and Wine's, ignore the message.
void VclInternals::ShowAccessibleName(TWinControl& control, const TLabel* caption,
                                      const String& name) {
    HWND box = HwndOf(control);
    ControlPeer& peer = Of(control);
    if (peer.kind == ControlKind::RichEdit)
        SendMessageW(box, EM_SETUIANAME, 0, reinterpret_cast<LPARAM>(Widen(name).c_str()));
    if (caption != nullptr && name == caption->Caption()) {
        HWND label = HwndOf(*caption);
        if (GetParent(label) == GetParent(box) && !CoversASibling(label, box)) {
            peer.nameLabel.Reset();
            PlaceJustBefore(label, box);
            return;
        }
    }
    if (peer.nameLabel.Get() == nullptr)
        peer.nameLabel.Reset(CreateWindowExW(0, L"Static", L"", WS_CHILD | SS_LEFT | SS_NOPREFIX, 0,
                                             0, 0, 0, GetParent(box), nullptr,
                                             GetModuleHandleW(nullptr), nullptr));
    HWND label = peer.nameLabel.Get();
    if (label == nullptr)
        return; // the box keeps what the layer finds for it
    SetWindowTextUtf8(label, name);
    PlaceJustBefore(label, box);
}
