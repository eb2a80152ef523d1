#include "VclQt.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>

#include <cmath>

#include "VclWidgets.h"

namespace {

// The system colour indexes the window uses, as the desktop's style paints them.
QPalette::ColorRole SystemColorRole(unsigned index) {
    switch (index) {
    case 5: // window background
        return QPalette::Base;
    case 8: // window text
        return QPalette::WindowText;
    case 13: // highlight
        return QPalette::Highlight;
    case 14: // highlighted text
        return QPalette::HighlightedText;
    case 16: // button shadow
        return QPalette::Dark;
    case 18: // button text
        return QPalette::ButtonText;
    case 20: // button highlight
        return QPalette::Light;
    case 15: // button face
    default:
        return QPalette::Button;
    }
}

QFont::StyleHint StyleHintOf(const QString& family) {
    if (family.contains(QLatin1String("Courier"), Qt::CaseInsensitive) ||
        family.contains(QLatin1String("Mono"), Qt::CaseInsensitive))
        return QFont::TypeWriter;
    if (family.contains(QLatin1String("Serif"), Qt::CaseInsensitive) &&
        !family.contains(QLatin1String("Sans"), Qt::CaseInsensitive))
        return QFont::Serif;
    return QFont::SansSerif;
}

constexpr int kDefaultCharacterHeight = 11;

// The faces windows are designed in are not on Linux, and fontconfig's nearest match (DejaVu)
// is wider, so captions would run past the sizes they were designed at. Faces of the same
// metrics (Debian's fonts-liberation2) stand in; a system that has the design's face uses it.
struct FaceSubstitute {
    const char* face;
    const char* substitute;
};
constexpr FaceSubstitute kFaceSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"MS Serif", "Liberation Serif"},
};

QStringList FamiliesFor(const QString& face) {
    QStringList families{face};
    for (const FaceSubstitute& entry : kFaceSubstitutes)
        if (face.compare(QLatin1String(entry.face), Qt::CaseInsensitive) == 0)
            families.append(QString::fromLatin1(entry.substitute));
    return families;
}

} // namespace

QColor QColorOf(TColor color) {
    const auto bits = static_cast<std::uint32_t>(color);
    if ((bits >> 24) == 0xFF)
        return QGuiApplication::palette().color(QPalette::Active, SystemColorRole(bits & 0xFF));
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}

QFont QFontOf(const TFont& font) {
    const QString face = QString::fromUtf8(font.Name.c_str());
    QFont qfont;
    qfont.setFamilies(FamiliesFor(face));
    qfont.setStyleHint(StyleHintOf(face));
    int pixels = kDefaultCharacterHeight;
    if (font.Height < 0) {
        pixels = -font.Height;
    } else if (font.Height > 0) {
        // A cell height: the character height is the part of it the face's em takes.
        QFont probe = qfont;
        probe.setPixelSize(100);
        const qreal cell = QFontMetricsF(probe).height();
        pixels = cell > 0 ? static_cast<int>(std::lround(font.Height * 100.0 / cell)) : font.Height;
    }
    qfont.setPixelSize(pixels < 1 ? 1 : pixels);
    qfont.setBold((font.Style & fsBold) != 0);
    qfont.setItalic((font.Style & fsItalic) != 0);
    qfont.setUnderline((font.Style & fsUnderline) != 0);
    qfont.setStrikeOut((font.Style & fsStrikeOut) != 0);
    return qfont;
}

QWidget* QtWidgetOf(const TControl* control) {
    return control != nullptr ? &WidgetOf(*control) : nullptr;
}

QTimer* QtTimerOf(const TTimer* timer) {
    return timer != nullptr ? &VclInternals::Of(*timer).timer : nullptr;
}
