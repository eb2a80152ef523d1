#include "FixedLook.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <array>

namespace {

// The platform's system colours as it ships them, by index. Its controls keep these on every
// version of it, also in its dark mode, so a window designed with them keeps its light boxes
// and dark texts on any desktop.
constexpr std::array<QRgb, 31> kDefaultSystemColors = {
    qRgb(200, 200, 200), //  0 scroll bar
    qRgb(0, 0, 0),       //  1 desktop
    qRgb(153, 180, 209), //  2 active caption
    qRgb(191, 205, 219), //  3 inactive caption
    qRgb(240, 240, 240), //  4 menu
    qRgb(255, 255, 255), //  5 window
    qRgb(100, 100, 100), //  6 window frame
    qRgb(0, 0, 0),       //  7 menu text
    qRgb(0, 0, 0),       //  8 window text
    qRgb(0, 0, 0),       //  9 caption text
    qRgb(180, 180, 180), // 10 active border
    qRgb(244, 247, 252), // 11 inactive border
    qRgb(171, 171, 171), // 12 application workspace
    qRgb(0, 120, 215),   // 13 highlight
    qRgb(255, 255, 255), // 14 highlighted text
    qRgb(240, 240, 240), // 15 button face
    qRgb(160, 160, 160), // 16 button shadow
    qRgb(109, 109, 109), // 17 grey text
    qRgb(0, 0, 0),       // 18 button text
    qRgb(0, 0, 0),       // 19 inactive caption text
    qRgb(255, 255, 255), // 20 button highlight
    qRgb(105, 105, 105), // 21 3-D dark shadow
    qRgb(227, 227, 227), // 22 3-D light
    qRgb(0, 0, 0),       // 23 tooltip text
    qRgb(255, 255, 225), // 24 tooltip background
    qRgb(240, 240, 240), // 25 (none)
    qRgb(0, 102, 204),   // 26 hot-tracked item
    qRgb(185, 209, 234), // 27 active caption's gradient
    qRgb(215, 228, 242), // 28 inactive caption's gradient
    qRgb(51, 153, 255),  // 29 menu highlight
    qRgb(240, 240, 240), // 30 menu bar
};
constexpr unsigned kButtonFace = 15;

// Fusion ships inside Qt itself, so every installation has it, and it draws every control
// flat in the palette's colours.
constexpr char kStyle[] = "Fusion";

} // namespace

QColor DefaultSystemColor(unsigned index) {
    return QColor(kDefaultSystemColors[index < kDefaultSystemColors.size() ? index : kButtonFace]);
}

QPalette DefaultSystemPalette() {
    const struct {
        QPalette::ColorRole role;
        unsigned index;
    } roles[] = {
        {QPalette::Window, 15},      {QPalette::WindowText, 8},
        {QPalette::Base, 5},         {QPalette::AlternateBase, 15},
        {QPalette::Text, 8},         {QPalette::PlaceholderText, 17},
        {QPalette::Button, 15},      {QPalette::ButtonText, 18},
        {QPalette::BrightText, 14},  {QPalette::Light, 20},
        {QPalette::Midlight, 22},    {QPalette::Mid, 16},
        {QPalette::Dark, 16},        {QPalette::Shadow, 21},
        {QPalette::Highlight, 13},   {QPalette::HighlightedText, 14},
        {QPalette::Link, 26},        {QPalette::LinkVisited, 26},
        {QPalette::ToolTipBase, 24}, {QPalette::ToolTipText, 23},
    };
    QPalette palette;
    for (const auto& entry : roles)
        palette.setColor(entry.role, DefaultSystemColor(entry.index));
    // Disabled controls show grey texts on the button face.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, DefaultSystemColor(17));
    palette.setColor(QPalette::Disabled, QPalette::Base, DefaultSystemColor(kButtonFace));
    return palette;
}

void UseFixedLook() {
    if (QStyle* style = QStyleFactory::create(QLatin1String(kStyle)))
        QApplication::setStyle(style); // the application takes it
    QApplication::setPalette(DefaultSystemPalette());
}
