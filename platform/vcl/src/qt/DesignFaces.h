// How the faces windows are designed in are drawn here, where they are not installed.
#pragma once

#include <QString>
#include <QStringList>

struct FaceDrawing {
    QStringList families; // the face to ask for first, then the next
    int pixelSize = 0;    // character height
    int stretch = 100;    // width in percent of the face's own
    int lineHeight = 0;   // the line a control gives the text; 0 when the face decides
};

// A face named by a window, at the platform's font height (negative: the character height;
// positive: the cell height; 0: the default). Null pixel size when the face is not one of the
// design's: then the height is the caller's to work out.
FaceDrawing DesignFaceDrawing(const QString& face, int height);
