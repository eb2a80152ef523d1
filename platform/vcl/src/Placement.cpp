#include "Placement.h"

#include <algorithm>
#include <cstdint>

namespace {

// One axis: the start of a span of `length` from `start`, moved into [areaStart, areaEnd).
// Counted in 64 bits: a frame far off the desktop must not wrap on the way.
int PlaceOnAxis(int start, int length, int areaStart, int areaLength) {
    const std::int64_t areaEnd = std::int64_t{areaStart} + areaLength;
    std::int64_t placed = std::min<std::int64_t>(start, areaEnd - length);
    placed = std::max<std::int64_t>(placed, areaStart); // the left or top edge wins
    return static_cast<int>(placed);
}

} // namespace

DesktopPoint PlaceInWorkArea(DesktopRect frame, DesktopRect workArea) {
    if (workArea.width <= 0 || workArea.height <= 0)
        return {frame.left, frame.top};
    return {PlaceOnAxis(frame.left, frame.width, workArea.left, workArea.width),
            PlaceOnAxis(frame.top, frame.height, workArea.top, workArea.height)};
}
