#include "DisplayProbe.h"

#include <QDir>
#include <QLibraryInfo>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

String Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? String(value) : String();
}

// The value of a Qt option ("-platform xcb" or "-platform=xcb") among the arguments.
String OptionValue(int argc, char** argv, const char* option) {
    const std::size_t length = std::strlen(option);
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] == '-' && argument[1] == '-')
            ++argument; // Qt takes "--platform" too
        if (std::strcmp(argument, option) == 0 && i + 1 < argc)
            return argv[i + 1];
        if (std::strncmp(argument, option, length) == 0 && argument[length] == '=')
            return argument + length + 1;
    }
    return {};
}

// Whether an X server accepts a connection, asked through the X protocol library Qt's own
// X11 platform uses, loaded only for the question.
bool XDisplayReachable(const String& display, String& problem) {
    if (display.empty()) {
        problem = "DISPLAY is not set";
        return false;
    }
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        problem = "the X11 client library (libxcb.so.1) is missing";
        return false;
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
    bool reachable = false;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        void* connection = connect(display.c_str(), nullptr);
        reachable = connection != nullptr && hasError(connection) == 0;
        if (connection != nullptr)
            disconnect(connection); // also frees a connection that failed
    }
    dlclose(library);
    if (!reachable)
        problem = "cannot connect to X display \"" + display + "\"";
    return reachable;
}

// Whether a Wayland compositor accepts a connection on its socket.
bool WaylandDisplayReachable(String& problem) {
    String name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    String path = name;
    if (name.front() != '/') {
        const String runtimeFolder = Environment("XDG_RUNTIME_DIR");
        if (runtimeFolder.empty()) {
            problem = "XDG_RUNTIME_DIR is not set (no Wayland display)";
            return false;
        }
        path = runtimeFolder + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        problem = "the Wayland socket path is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool reachable =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    if (!reachable)
        problem = "cannot connect to Wayland display \"" + path + "\"";
    return reachable;
}

// Whether Qt has a platform plugin whose file name holds the text (a plugin missing from
// the standard folder is taken as present when extra plugin folders are configured).
bool PlatformPluginInstalled(const QString& nameFragment) {
    if (!Environment("QT_PLUGIN_PATH").empty() ||
        !Environment("QT_QPA_PLATFORM_PLUGIN_PATH").empty())
        return true;
    const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/platforms"));
    return !folder.entryList({QLatin1String("*") + nameFragment + QLatin1String("*")}, QDir::Files)
                .isEmpty();
}

std::vector<String> Split(const String& list, char separator) {
    std::vector<String> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find(separator, start);
        const String part = list.substr(start, end == String::npos ? String::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == String::npos)
            break;
        start = end + 1;
    }
    return parts;
}

} // namespace

String DisplayProblem(int argc, char** argv) {
    String platforms = OptionValue(argc, argv, "-platform");
    if (platforms.empty())
        platforms = Environment("QT_QPA_PLATFORM");
    if (platforms.empty())
        platforms = "xcb;wayland"; // Qt's choice on a desktop of either kind
    String display = OptionValue(argc, argv, "-display");
    if (display.empty())
        display = Environment("DISPLAY");

    String problems;
    for (const String& entry : Split(platforms, ';')) {
        const String name = entry.substr(0, entry.find(':')); // "xcb:option=value"
        String problem;
        if (name == "xcb") {
            if (XDisplayReachable(display, problem))
                return {};
        } else if (name.rfind("wayland", 0) == 0) {
            if (!PlatformPluginInstalled(QLatin1String("wayland")))
                problem = "Qt's Wayland platform plugin is not installed";
            else if (WaylandDisplayReachable(problem))
                return {};
        } else {
            return {}; // offscreen, vnc, a frame buffer...: no display to connect to
        }
        problems += (problems.empty() ? "" : "; ") + problem;
    }
    return problems;
}
