// Starts a program on the X display and reports, in milliseconds after its exec, when its
// first top-level window was mapped and when something was first drawn into that window
// (the first Damage event on it), then ends the program.
//
//     bench-window-watch TIMEOUT_MS PROGRAM [ARGUMENTS...]
//
// Prints "mapped_ms painted_ms"; exits 1 when either does not happen within the timeout.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-window-watch TIMEOUT_MS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const long timeoutMs = std::atol(argv[1]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench-window-watch: cannot open the display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* damageExtension =
        xcb_get_extension_data(connection, &xcb_damage_id);
    if (damageExtension == nullptr || !damageExtension->present) {
        std::fprintf(stderr, "bench-window-watch: the display has no Damage extension\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1),
                                             nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    // Damage is watched from each window's creation, so that a paint right after the map is
    // not missed while the map event travels.
    std::set<xcb_window_t> created;
    xcb_window_t mapped = XCB_NONE;
    double mappedMs = -1;
    double paintedMs = -1;
    pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (paintedMs < 0 && millisecondsSince(start) < static_cast<double>(timeoutMs)) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            poll(&watched, 1, 10);
            continue;
        }
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, std::free);
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event);
            created.insert(create->window);
            xcb_damage_create(connection, xcb_generate_id(connection), create->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(connection);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (mapped == XCB_NONE && !map->override_redirect && created.count(map->window)) {
                mapped = map->window;
                mappedMs = millisecondsSince(start);
            }
        } else if (type == damageExtension->first_event + XCB_DAMAGE_NOTIFY) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (mapped != XCB_NONE && damage->drawable == mapped)
                paintedMs = millisecondsSince(start);
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(connection);
    if (paintedMs < 0) {
        std::fprintf(stderr, "bench-window-watch: no window %s within %ld ms\n",
                     mappedMs < 0 ? "mapped" : "painted", timeoutMs);
        return 1;
    }
    std::printf("%.2f %.2f\n", mappedMs, paintedMs);
    return 0;
}
