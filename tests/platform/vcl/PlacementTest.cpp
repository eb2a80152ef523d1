// Where a form opens: its designed place where its frame fits in the work area, else moved in
// by just enough, its top-left corner in view when it is larger than the work area.
#include <gtest/gtest.h>

#include <limits>

#include "Placement.h"

namespace {

// The monitor's window as designed: its frame at 421,411, its client area 495 x 165 inside a
// frame of openbox's widths (1 left and right, 20 above, 5 below).
constexpr DesktopRect kDesignedFrame{421, 411, 497, 190};

TEST(Placement, TheFrameMovesInByJustEnoughAndKeepsItsTopLeftCornerInView) {
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case {
        const char* what;
        DesktopRect frame, workArea;
        DesktopPoint expected;
    };
    const Case cases[] = {
        {"1280 x 1024: where designed", kDesignedFrame, {0, 0, 1280, 1024}, {421, 411}},
        {"a panel along the top: inside all the same",
         kDesignedFrame,
         {0, 30, 1280, 994},
         {421, 411}},
        {"800 x 600: left and up", kDesignedFrame, {0, 0, 800, 600}, {303, 410}},
        {"1024 x 768 at 144 ppi: left only", {421, 411, 746, 290}, {0, 0, 1024, 768}, {278, 411}},
        {"2x on 1280 x 1024 (640 x 512 logical)", kDesignedFrame, {0, 0, 640, 512}, {143, 322}},
        {"exactly fitting: unchanged", {303, 410, 497, 190}, {0, 0, 800, 600}, {303, 410}},
        {"wider and taller: the top-left corner at the work area's",
         kDesignedFrame,
         {0, 0, 320, 120},
         {0, 0}},
        {"a work area off the origin (a second screen, a panel on the left)",
         kDesignedFrame,
         {1280, 48, 800, 552},
         {1280, 410}},
        {"above and left of the work area: moved right and down",
         {-50, -20, 497, 190},
         {0, 0, 800, 600},
         {0, 0}},
        {"no work area known: unchanged", kDesignedFrame, {0, 0, 0, 0}, {421, 411}},
        {"far off, no wrap on the way",
         {kMax - 10, kMax - 10, 497, 190},
         {0, 0, 800, 600},
         {303, 410}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceInWorkArea(c.frame, c.workArea), c.expected) << c.what;
}

} // namespace
