/*
 * Reads and writes X11 window properties through the connection Qt already holds, to control which
 * frame actions a window manager offers and to learn what it decided. The public functions fetch
 * that connection first and fall back to a plain result or Qt's own resizing when there is none.
 * Nothing is cached: atoms and properties are asked for anew in each call, and reading a reply
 * blocks until the X server answers. Hints are written before mapping, then checked against the
 * window manager's published actions once it has framed the window.
 */
#include "FrameHints.h"

#include <QGuiApplication>
#include <QSize>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status (32-bit fields).
constexpr std::uint32_t kHintsFunctions = 1u << 0;
constexpr std::uint32_t kHintsDecorations = 1u << 1;
constexpr std::uint32_t kFunctionResize = 1u << 1;
constexpr std::uint32_t kFunctionMove = 1u << 2;
constexpr std::uint32_t kFunctionMinimize = 1u << 3;
constexpr std::uint32_t kFunctionMaximize = 1u << 4;
constexpr std::uint32_t kFunctionClose = 1u << 5;
constexpr std::uint32_t kDecorationBorder = 1u << 1;
constexpr std::uint32_t kDecorationTitle = 1u << 3;
constexpr std::uint32_t kDecorationMenu = 1u << 4;
constexpr std::uint32_t kDecorationMinimize = 1u << 5;
constexpr std::uint32_t kDecorationMaximize = 1u << 6;

// xcb hands out replies allocated with malloc and leaves them to the caller, so they must go to
// free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Needs the application object to exist. The interface is null when Qt runs on another platform
// than X11, and the connection stays Qt's: callers must not close it.
xcb_connection_t* Connection() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The 0 asks the server to create an unknown name, so a missing atom means the request itself
// failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The functions and decorations Qt gives a window with a title, its system menu and the
// three buttons, with or without resizing (Qt itself always adds it).
void SetMotifHints(xcb_connection_t* connection, xcb_window_t window, bool resize) {
    const xcb_atom_t hints = Atom(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE)
        return;
    // With resizing the functions are 2+4+8+16+32 = 62, without it 60. The decorations are 122
    // either way.
    const std::uint32_t fields[5] = {kHintsFunctions | kHintsDecorations,
                                     kFunctionMove | kFunctionMinimize | kFunctionMaximize |
                                         kFunctionClose | (resize ? kFunctionResize : 0),
                                     kDecorationBorder | kDecorationTitle | kDecorationMenu |
                                         kDecorationMinimize | kDecorationMaximize,
                                     0, 0};
    // The property's type is the same atom as its name, and the count of 5 is in 32-bit units, not
    // bytes. Replacing drops whatever hints stood there.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, hints, hints, 32, 5, fields);
    xcb_flush(connection);
}

// Whether the window manager's allowed actions for the window hold the action; none when it
// publishes no such list.
std::optional<bool> Allows(xcb_connection_t* connection, xcb_window_t window, const char* action) {
    const xcb_atom_t allowed = Atom(connection, "_NET_WM_ALLOWED_ACTIONS");
    const xcb_atom_t wanted = Atom(connection, action);
    // Reads at most 64 atoms; the length is counted in 32-bit units.
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, allowed, XCB_ATOM_ATOM, 0, 64),
        nullptr));
    // A property that is not set comes back with format 0 and no values, so it counts as unknown
    // rather than as a refusal.
    if (!reply || reply->format != 32 || reply->value_len == 0)
        return std::nullopt;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    for (std::uint32_t at = 0; at < reply->value_len; ++at)
        if (atoms[at] == wanted)
            return true;
    return false;
}

} // namespace

void OfferNoResize(QWidget& window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr)
        return;
    // Made now, so that Qt has written its own hints before these replace them.
    SetMotifHints(connection, static_cast<xcb_window_t>(window.winId()), false);
}

void OfferResize(QWidget& window) {
    xcb_connection_t* connection = Connection();
    // The attribute is tested first because winId() would itself create the native window.
    if (connection != nullptr && window.testAttribute(Qt::WA_WState_Created))
        SetMotifHints(connection, static_cast<xcb_window_t>(window.winId()), true);
}

bool KeepMaximising(QWidget& window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr)
        return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // An empty optional equals neither true nor false, so an unknown answer to either question
    // fails this test and resizing is offered again below.
    if (Allows(connection, id, "_NET_WM_ACTION_MAXIMIZE_HORZ") == true &&
        Allows(connection, id, "_NET_WM_ACTION_RESIZE") == false)
        return true;
    SetMotifHints(connection, id, true);
    return false;
}

void RequestClientSize(QWidget& window, const QSize& size) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || !window.testAttribute(Qt::WA_WState_Created)) {
        window.resize(size);
        return;
    }
    // X11 counts in device pixels: a width of 301 at scale 1.25 is 376.25, sent as 376.
    const qreal scale = window.devicePixelRatioF();
    const std::uint32_t values[2] = {static_cast<std::uint32_t>(qRound(size.width() * scale)),
                                     static_cast<std::uint32_t>(qRound(size.height() * scale))};
    // The values must stand in the order of the mask's bits, width before height. With no x or y
    // bit set, the request names no position.
    xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    // Sends the request now; otherwise it could wait in xcb's output buffer.
    xcb_flush(connection);
}

bool PointerButtonHeld(QWidget& window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || !window.testAttribute(Qt::WA_WState_Created))
        return false;
    const ReplyPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, static_cast<xcb_window_t>(window.winId())),
        nullptr));
    // The reply's mask also carries modifier keys such as Shift, which must not count as buttons.
    constexpr std::uint16_t kButtons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 |
                                       XCB_KEY_BUT_MASK_BUTTON_3 | XCB_KEY_BUT_MASK_BUTTON_4 |
                                       XCB_KEY_BUT_MASK_BUTTON_5;
    return reply && (reply->mask & kButtons) != 0;
}

std::optional<QMargins> FrameWidths(QWidget& window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), extents,
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!reply || reply->format != 32 || reply->value_len != 4)
        return std::nullopt;
    // left, right, top, bottom
    const auto* widths = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const qreal scale = window.devicePixelRatioF();
    const auto logical = [&](std::uint32_t width) { return qRound(width / scale); };
    // QMargins takes left, top, right, bottom, hence the index order 0, 2, 1, 3. Extents of 4, 4,
    // 36, 8 at scale 2 give margins of 2, 18, 2, 4.
    return QMargins(logical(widths[0]), logical(widths[2]), logical(widths[1]), logical(widths[3]));
}
