#include "DesignFaces.h"

#include <QFontDatabase>

#include <cstdlib>
#include <limits>

namespace {

// "MS Sans Serif" is a bitmap face: its strikes come at these sizes (96 pixels per inch), and
// the platform's font mapper draws any height with the strike nearest to it, so a height of -8
// is drawn as -11. Its stand-in, Liberation Sans, drawn at a strike's character height takes
// other widths than the strike; a horizontal stretch brings its texts to the strike's widths
// ("Min         Max         Curent" takes 122 pixels in the 8-point strike, 126 in the stand-in
// unstretched). A stretch keeps the stand-in's shapes and spacing, where a smaller size would
// make the text shorter and a face of narrower glyphs would change every caption's look. For
// the 8-, 10- and 12-point strikes the stretch is the ratio of the strike's advance widths to
// the stand-in's over printable ASCII. A window designed for the 14-point strike shows
// "255.255.255.255" whole in 141 pixels, so that strike's digits are at most 10 pixels, 95 %
// of the stand-in's; the larger strikes take that stretch too.
struct Strike {
    int characterHeight;
    int cellHeight;
    int stretch; // of the stand-in
};
constexpr Strike kSansSerifStrikes[] = {
    {11, 13, 97},  // 8 points
    {13, 16, 100}, // 10 points
    {16, 20, 99},  // 12 points
    {19, 24, 95},  // 14 points
    {24, 29, 95},  // 18 points
    {32, 37, 95},  // 24 points
};
constexpr int kDefaultCharacterHeight = 11;

// The nearest strike to a character height (a negative platform height) or to a cell height (a
// positive one); on a tie the smaller, since the mapper would rather not draw taller than asked.
const Strike& NearestStrike(int height) {
    const Strike* nearest = &kSansSerifStrikes[0];
    int nearestDistance = std::numeric_limits<int>::max();
    for (const Strike& strike : kSansSerifStrikes) {
        const int size = height > 0 ? strike.cellHeight : strike.characterHeight;
        const int wanted = height > 0 ? height : height < 0 ? -height : kDefaultCharacterHeight;
        const int distance = std::abs(size - wanted);
        if (distance < nearestDistance) {
            nearest = &strike;
            nearestDistance = distance;
        }
    }
    return *nearest;
}

struct DesignFace {
    const char* face;
    const char* standIn; // of the same metrics, from Debian's fonts-liberation2
    bool strikes;        // a bitmap face whose strikes are known
};
constexpr DesignFace kDesignFaces[] = {
    {"MS Sans Serif", "Liberation Sans", true},
    {"MS Serif", "Liberation Serif", false},
};

bool Installed(const QStringList& families, const QString& family) {
    return families.contains(family, Qt::CaseInsensitive);
}

} // namespace

FaceDrawing DesignFaceDrawing(const QString& face, int height) {
    FaceDrawing drawing;
    drawing.families = QStringList{face};
    for (const DesignFace& design : kDesignFaces) {
        if (face.compare(QLatin1String(design.face), Qt::CaseInsensitive) != 0)
            continue;
        // The stand-in is asked for first when the face is missing: asking for a missing face
        // first makes fontconfig sort every installed face for a fallback, at each new font.
        const QString standIn = QString::fromLatin1(design.standIn);
        const QStringList installed = QFontDatabase::families(); // a list made anew per call
        const bool standInUsed = !Installed(installed, face) && Installed(installed, standIn);
        if (standInUsed)
            drawing.families = QStringList{standIn};
        if (!design.strikes)
            return drawing;
        const Strike& strike = NearestStrike(height);
        drawing.pixelSize = strike.characterHeight;
        drawing.lineHeight = strike.cellHeight;
        if (standInUsed)
            drawing.stretch = strike.stretch;
        return drawing;
    }
    return drawing;
}
