// Colours and fonts of the controls.
#pragma once

#include <cstdint>

#include "System.hpp"

// A colour: 0x00BBGGRR for a plain colour; a high byte of 0xFF marks one of the system's
// colours, whose low byte is its index (they follow the desktop's style).
using TColor = std::int32_t;

constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clTeal = 0x808000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clWhite = 0xFFFFFF;

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned; // a set of TFontStyle bits

// Character sets are kept with the font but change nothing here: all text is UTF-8.
using TFontCharset = std::uint8_t;
// The system's own headers, where they are included first, define these as macros of the same
// values.
#ifndef DEFAULT_CHARSET
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset EASTEUROPE_CHARSET = 238;
constexpr TFontCharset RUSSIAN_CHARSET = 204;
#endif

// A font. Height < 0: the character height in pixels (-11 is 8 points at 96 pixels per inch).
// Height > 0: the cell height (character plus internal leading) in pixels, turned into a
// character height through the chosen face's own proportions. Height 0: the default, 11
// pixels. A family that is not installed is replaced by the nearest one the system has; for
// the window's faces, "MS Sans Serif" and "MS Serif", that is one of the same metrics where
// the system has one, so that texts take the widths they were designed at.
struct TFont {
    String Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    TFontCharset Charset = DEFAULT_CHARSET;

    bool operator==(const TFont&) const = default;
};
