// What a window of fixed size tells an X11 window manager about its frame, and how it takes
// its size back there. Elsewhere (Wayland, offscreen) the functions do what Qt alone can.
#pragma once

#include <QMargins>

#include <optional>

class QSize;
class QWidget;

// Before the window is first mapped: its Motif hints offer every function but resizing, so a
// window manager that keeps maximising without it (xfwm4) offers no resize at the border.
void OfferNoResize(QWidget& window);

// A window made sizeable again offers resizing again (a no-op before its native window exists).
void OfferResize(QWidget& window);

// Once the window manager has framed the window: where it took maximising away with resizing
// (openbox ties them), offers resizing all the same (metacity ignores the hints), or says
// nothing of what it allows, the resize function is offered again, since maximising matters
// more; the window then refuses other sizes itself. Read back from _NET_WM_ALLOWED_ACTIONS.
// True when the window manager offers no resize.
bool KeepMaximising(QWidget& window);

// Asks for the client size alone (in logical pixels), never a place: Qt's own resizing of a
// framed window asks for a place too, computed from frame widths it may not know yet, which
// moved the frame by its own widths while openbox still held it for a drag.
void RequestClientSize(QWidget& window, const QSize& size);

// Whether a pointer button is held down anywhere on the window's display: a window manager
// that resizes a window by a drag of its border may answer none of the window's requests
// until the button is released (openbox, metacity). False where it cannot be known.
bool PointerButtonHeld(QWidget& window);

// The frame's widths as the window manager has them now (_NET_FRAME_EXTENTS), in logical
// pixels; none before it has framed the window. Qt keeps the widths it first saw, which the
// window manager changes when the hints above do.
std::optional<QMargins> FrameWidths(QWidget& window);
