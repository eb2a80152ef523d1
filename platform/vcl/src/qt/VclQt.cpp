/*
 * Turns the library's colours, fonts and controls into their Qt counterparts. Fonts go first
 * through DesignFaceDrawing, whose pixel size and line height win when set; otherwise the size
 * comes from the font's Height and the line height from the metrics of the resulting QFont, so
 * text and the boxes sized for it agree.
 */
#include "VclQt.h"

#include <QFontMetricsF>

#include <cmath>

#include "DesignFaces.h"
#include "FixedLook.h"
#include "VclWidgets.h"

namespace {

QFont::StyleHint StyleHintOf(const QString& family) {
    // Tested before the serif names, so "DejaVu Sans Mono" counts as fixed-width.
    if (family.contains(QLatin1String("Courier"), Qt::CaseInsensitive) ||
        family.contains(QLatin1String("Mono"), Qt::CaseInsensitive))
        return QFont::TypeWriter;
    if (family.contains(QLatin1String("Serif"), Qt::CaseInsensitive) &&
        !family.contains(QLatin1String("Sans"), Qt::CaseInsensitive))
        return QFont::Serif;
    return QFont::SansSerif;
}

constexpr int kDefaultCharacterHeight = 11;

} // namespace

QColor QColorOf(TColor color) {
    const auto bits = static_cast<std::uint32_t>(color);
    // A top byte of 0xFF marks a system colour, its index in the low byte: 0xFF00000F gives index
    // 15. Otherwise red is the lowest byte, so 0x0000FF is pure red.
    if ((bits >> 24) == 0xFF)
        return DefaultSystemColor(bits & 0xFF);
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}

QFont QFontOf(const TFont& font) {
    const QString face = QString::fromUtf8(font.Name.c_str());
    const FaceDrawing drawing = DesignFaceDrawing(face, font.Height);
    QFont qfont;
    qfont.setFamilies(drawing.families);
    qfont.setStyleHint(StyleHintOf(face));
    int pixels = drawing.pixelSize;
    if (pixels == 0) {
        pixels = kDefaultCharacterHeight;
        // A negative Height is the character height itself: -19 gives 19 pixels. Zero keeps the
        // default.
        if (font.Height < 0) {
            pixels = -font.Height;
        } else if (font.Height > 0) {
            // A cell height: the character height is the part of it the face's em takes.
            QFont probe = qfont;
            probe.setPixelSize(100);
            // If the probe's cell is 125 at 100 pixels, a Height of 20 gives 20 * 100 / 125 = 16.
            const qreal cell = QFontMetricsF(probe).height();
            pixels =
                cell > 0 ? static_cast<int>(std::lround(font.Height * 100.0 / cell)) : font.Height;
        }
    }
    // Qt accepts only pixel sizes above zero.
    qfont.setPixelSize(pixels < 1 ? 1 : pixels);
    qfont.setStretch(drawing.stretch);
    qfont.setBold((font.Style & fsBold) != 0);
    qfont.setItalic((font.Style & fsItalic) != 0);
    qfont.setUnderline((font.Style & fsUnderline) != 0);
    qfont.setStrikeOut((font.Style & fsStrikeOut) != 0);
    return qfont;
}

int QLineHeightOf(const TFont& font) {
    const FaceDrawing drawing =
        DesignFaceDrawing(QString::fromUtf8(font.Name.c_str()), font.Height);
    if (drawing.lineHeight > 0)
        return drawing.lineHeight;
    // The face's ascent and descent, each rounded up so that no glyph is cut (Qt's own height
    // rounds them to the nearest pixel).
    const QFontMetricsF metrics(QFontOf(font));
    return static_cast<int>(std::ceil(metrics.ascent()) + std::ceil(metrics.descent()));
}

QWidget* QtWidgetOf(const TControl* control) {
    return control != nullptr ? &WidgetOf(*control) : nullptr;
}

// The result points into the timer's own state, so callers must not delete it.
QTimer* QtTimerOf(const TTimer* timer) {
    return timer != nullptr ? &VclInternals::Of(*timer).timer : nullptr;
}
