// The names screen readers announce, as the system's accessibility layer derives them: a
// classic edit box is named by the static text just before it among its siblings, in the
// order of their windows (from the topmost down), as a dialog's controls lie in the order
// they were made.
#include "VclWin32.h"

namespace {

// Whether the window covers any part of a windowed sibling other than the box: brought up
// beside the box, it would then lie in front of that sibling.
bool CoversASibling(HWND label, HWND box) {
    RECT area;
    GetWindowRect(label, &area);
    for (HWND sibling = GetWindow(label, GW_HWNDFIRST); sibling != nullptr;
         sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        RECT other, common;
        if (sibling != label && sibling != box && IsWindowVisible(sibling) &&
            GetWindowRect(sibling, &other) && IntersectRect(&common, &area, &other))
            return true;
    }
    return false;
}

} // namespace

// The library lays the labels behind every windowed control, so no box has its caption just
// before it: the caption's window is brought to just above its box where it is a sibling of
// the box (a heading inside a panel is not) that lies over nothing else. A name that is only
// a part of the caption (one heading over several boxes) cannot be given this way.
void VclInternals::ShowAccessibleName(TWinControl& control, const TLabel& caption,
                                      const String& name) {
    HWND box = HwndOf(control);
    HWND label = HwndOf(caption);
    if (GetParent(label) != GetParent(box) || name != caption.Caption() ||
        CoversASibling(label, box))
        return;
    HWND above = GetWindow(box, GW_HWNDPREV);
    if (above == label)
        return;
    SetWindowPos(label, above != nullptr ? above : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
