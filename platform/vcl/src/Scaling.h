// The arithmetic of a form's scaling to the screen's resolution, the same on every back end.
//
// A form is designed at 96 pixels per inch, where its font (the default, "MS Sans Serif" at
// height -11) has a text height of 13. On a screen of another resolution the form's font is
// scaled by the ratio of the resolutions; then its controls' places and sizes, their own fonts
// and the form's client area by the ratio of that font's new text height to 13, so that they
// grow with the text the system actually draws (a bitmap face grows in steps, not smoothly).
#pragma once

constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignTextHeight = 13;
// A font height of 0 is the default character height of 11 pixels.
constexpr int kDefaultFontHeight = -11;

// number × numerator / denominator without overflow on the way, rounded to the nearest whole
// number, halves away from zero; -1 when the denominator is 0 or the result lies outside
// ±2147483647, as the system's MulDiv.
int MulDivRounded(int number, int numerator, int denominator);

// What designed pixels are multiplied by.
struct ScaleRatio {
    int numerator = 1;
    int denominator = 1;

    bool IsIdentity() const { return numerator == denominator; }
    int Apply(int value) const { return MulDivRounded(value, numerator, denominator); }
    bool operator==(const ScaleRatio&) const = default;
};

// The screen's resolution over the design's: for the form's font.
ScaleRatio ResolutionRatio(int screenPixelsPerInch);
// The form font's text height on the screen over the design's: for the controls.
ScaleRatio TextHeightRatio(int textHeight);
// A font height scaled, a character height (negative) or a cell height (positive) alike; the
// default height 0 as the 11 pixels it stands for.
int ScaledFontHeight(int height, ScaleRatio ratio);
