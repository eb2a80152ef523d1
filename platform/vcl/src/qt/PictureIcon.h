// An icon drawn from pictures of it at several sizes, one file each.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QSize>
#include <QStringList>

// The icon of the picture files (of any format Qt reads). Nothing is decoded when it is made:
// a picture is read the first time the icon is drawn at its size, and kept. It names as its
// sizes those a window manager shows (title bar, task bar, window switcher, and twice those
// on a dense screen) among the pictures' sizes, so that a window's icon reads only those;
// drawn at another size it scales the nearest larger picture. Null without any readable file.
QIcon PictureIcon(const QStringList& files);

// The size in a PNG file's first 24 bytes: the signature, then the first chunk, IHDR, whose
// data begin with the width and height as 32-bit big-endian numbers. Invalid for other bytes.
QSize PngSize(const QByteArray& head);
