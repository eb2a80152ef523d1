// Where a form opens on the desktop: at its designed place where its frame fits in the
// screen's work area (the desktop less its panels and task bar), else moved in by just enough.
// The same on every back end; each gives its frame and work area in its own desktop
// coordinates (Qt's logical pixels, the system's pixels).
#pragma once

struct DesktopRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const DesktopRect&) const = default;
};

struct DesktopPoint {
    int x = 0;
    int y = 0;
    bool operator==(const DesktopPoint&) const = default;
};

// The frame's top-left corner once moved into the work area: unchanged where the frame lies
// wholly inside; otherwise moved left (up) until its right (bottom) edge meets the work
// area's, or right (down) onto its left (top) edge, whichever keeps more of it in view. A
// frame wider (taller) than the work area keeps its left (top) edge, with the title bar and
// the system menu, at the work area's. An empty work area (a screen the system cannot tell)
// moves nothing.
DesktopPoint PlaceInWorkArea(DesktopRect frame, DesktopRect workArea);
