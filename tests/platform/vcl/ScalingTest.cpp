// The arithmetic of scaling a form to the screen's resolution: rounding as the system's MulDiv
// rounds, the design's resolution as the identity, and the two ratios the scaling takes.
#include <gtest/gtest.h>

#include <limits>

#include "Scaling.h"

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

TEST(Scaling, MulDivRoundsToNearestHalvesAwayFromZeroAndFailsWithMinusOne) {
    struct Case {
        int number, numerator, denominator, expected;
    };
    const Case cases[] = {
        {-11, 120, 96, -14},      // -13.75
        {-11, 144, 96, -17},      // -16.5: away from zero
        {5, 1, 2, 3},             // 2.5
        {-5, 1, 2, -3},           // -2.5
        {5, -1, 2, -3},           // the sign from either factor
        {10, 1, -4, -3},          // and from the denominator
        {-10, 1, -4, 3},          // two signs cancel
        {6, 1, 13, 0},            // 0.46
        {7, 1, 13, 1},            // 0.54
        {495, 16, 13, 609},       // 609.23
        {kMax, kMax, kMax, kMax}, // the product is wider than 32 bits on the way
        {kMin + 1, 1, 1, kMin + 1},
        {kMin, 1, 1, -1}, // outside the range symmetric about 0
        {7, 1, 0, -1},    // no denominator
        {kMax, 2, 1, -1}, // the result does not fit
        {kMin, -1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDivRounded(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(Scaling, TheDesignsResolutionAndTextHeightChangeNothing) {
    for (const ScaleRatio ratio : {ResolutionRatio(96), TextHeightRatio(13)}) {
        EXPECT_TRUE(ratio.IsIdentity());
        for (int value : {0, 1, 13, 495, -19, kMax, kMin + 1})
            EXPECT_EQ(ratio.Apply(value), value);
        EXPECT_EQ(ScaledFontHeight(-11, ratio), -11);
        EXPECT_EQ(ScaledFontHeight(0, ratio), -11) << "the default height is 11 pixels";
    }
}

TEST(Scaling, TheFormsFontFollowsTheResolutionAndTheControlsItsTextHeight) {
    // The text heights are those the system's "MS Sans Serif" gives the scaled window font.
    struct Case {
        int pixelsPerInch, windowFontHeight, textHeight, clientWidth, clientHeight, editFont;
    };
    const Case cases[] = {
        {120, -14, 16, 609, 203, -23},
        {144, -17, 20, 762, 254, -29},
        {72, -8, 13, 495, 165, -19}, // a text height that does not change keeps the layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelsPerInch);
        EXPECT_EQ(ScaledFontHeight(-11, ResolutionRatio(c.pixelsPerInch)), c.windowFontHeight);
        EXPECT_EQ(ScaledFontHeight(0, ResolutionRatio(c.pixelsPerInch)), c.windowFontHeight);
        const ScaleRatio controls = TextHeightRatio(c.textHeight);
        EXPECT_EQ(controls.IsIdentity(), c.textHeight == 13);
        EXPECT_EQ(controls.Apply(495), c.clientWidth);
        EXPECT_EQ(controls.Apply(165), c.clientHeight);
        EXPECT_EQ(ScaledFontHeight(-19, controls), c.editFont);
        EXPECT_EQ(ScaledFontHeight(13, controls), controls.Apply(13)) << "a cell height";
    }
}

} // namespace
