#include "DisplayProbe.h"

#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QLibraryInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

#include "SysUtils.hpp"
#include "System.hpp"

namespace {

String Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? String(value) : String();
}

// The place of a Qt option's value among the arguments ("-platform xcb"; Qt takes
// "--platform" too); 0 when the option is not there.
int OptionValueIndex(int argc, char** argv, const char* option) {
    for (int i = 1; i + 1 < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] == '-' && argument[1] == '-')
            ++argument;
        if (std::strcmp(argument, option) == 0)
            return i + 1;
    }
    return 0;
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

// Whether Qt has a platform plugin whose file name holds the text (a plugin missing from
// the standard folder is taken as present when extra plugin folders are configured).
bool PlatformPluginInstalled(const QString& nameFragment) {
    if (!Environment("QT_PLUGIN_PATH").empty() ||
        !Environment("QT_QPA_PLATFORM_PLUGIN_PATH").empty())
        return true;
    // Walked by hand: a name filter would be compiled into a regular expression, which maps
    // and touches the expression library at every start for this one look.
    QDirIterator files(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/platforms"),
                       QDir::Files);
    while (files.hasNext()) {
        files.next();
        if (files.fileName().contains(nameFragment))
            return true;
    }
    return false;
}

// The Wayland compositor's socket; empty when there can be none (problem says why).
String WaylandSocket(String& problem) {
    String name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    if (name.front() == '/')
        return name;
    const String runtimeFolder = Environment("XDG_RUNTIME_DIR");
    if (runtimeFolder.empty()) {
        problem = "XDG_RUNTIME_DIR is not set (no Wayland display)";
        return {};
    }
    return runtimeFolder + "/" + name;
}

// One display of the list Qt is offered.
struct Candidate {
    String platform; // "xcb", "wayland", "offscreen"...
    bool needsDisplay = true;
    String problem; // why it cannot be opened; before the attempt only what is sure without one
};

// What can be known of a display without connecting to it; the X display is named by
// "-display" among the arguments, else by DISPLAY.
Candidate Examine(const String& entry, const String& xDisplay) {
    Candidate candidate;
    candidate.platform = entry.substr(0, entry.find(':')); // "xcb:option=value"
    const String& name = candidate.platform;
    if (name == "xcb") {
        const String& display = xDisplay;
        candidate.problem = display.empty() ? "DISPLAY is not set"
                                            : "cannot connect to X display \"" + display + "\"";
        if (display.empty())
            candidate.needsDisplay = false;
    } else if (name.rfind("wayland", 0) == 0) {
        struct stat status {};
        const String socket = WaylandSocket(candidate.problem);
        const bool installed = PlatformPluginInstalled(QLatin1String("wayland"));
        if (!installed)
            candidate.problem = "Qt's Wayland platform plugin is not installed";
        else if (!socket.empty())
            candidate.problem = "cannot connect to Wayland display \"" + socket + "\"";
        candidate.needsDisplay = installed && !socket.empty() &&
                                 stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
    } else {
        candidate.needsDisplay = false; // offscreen, vnc, a frame buffer...: nothing to connect to
        candidate.problem.clear();
    }
    return candidate;
}

// An environment variable set for a while, as it was again afterwards.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const QByteArray& value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        qputenv(name, value);
    }
    ~EnvironmentSetting() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// Qt's messages while it tries the displays, held back: when none opens, what it says of
// each is said once more, shorter, in the exception.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage>& HeldMessages() {
    static std::vector<HeldMessage> messages;
    return messages;
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) // the end of the program: said at once
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    else
        HeldMessages().push_back({type, context.category, text});
}

// Each paint's pixels travel in the request to the X server (see OpenDisplay), about 100 KB for
// a tick's pane and count boxes. A Unix socket counts as writable only while less than a
// quarter of its send buffer waits unread, so with the default buffer (208 KB) the request
// after a paint waits, a wake-up, whenever the server has not read the paint yet. A larger
// buffer lets the flush go on. The kernel grants at most twice net.core.wmem_max (416 KB on a
// stock system), a quarter of which is about one tick's paint.
void MakeRoomForPaints() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    const int socket = xcb_get_file_descriptor(x11->connection());
    constexpr int kSendBuffer = 1 << 20;
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
}

// The display that always opens: it shows nothing.
constexpr char kFallbackPlatform[] = "minimal";

} // namespace

std::unique_ptr<QApplication> OpenDisplay(int& argc, char** argv) {
    // A paint's image sent through shared memory makes the flush wait for the server's
    // answer, an X round trip and a wake-up of Qt's reader thread each time; sent in the
    // request itself it needs no answer. The user's own choice stays.
    std::optional<EnvironmentSetting> imagesInRequests;
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        imagesInRequests.emplace("QT_XCB_NO_MITSHM", "1");

    const int platformArgument = OptionValueIndex(argc, argv, "-platform");
    String platforms = platformArgument > 0 ? String(argv[platformArgument]) : String();
    if (platforms.empty())
        platforms = Environment("QT_QPA_PLATFORM");
    if (platforms.empty()) {
        // Qt's own choice: Wayland in a Wayland session (but GNOME's), X11 otherwise.
        const bool wayland = Environment("XDG_SESSION_TYPE") == "wayland" &&
                             !QString::fromStdString(Environment("XDG_CURRENT_DESKTOP"))
                                  .contains(QLatin1String("gnome"), Qt::CaseInsensitive);
        platforms = wayland ? "wayland;xcb" : "xcb;wayland";
    }
    const int displayArgument = OptionValueIndex(argc, argv, "-display");
    const String xDisplay =
        displayArgument > 0 ? String(argv[displayArgument]) : Environment("DISPLAY");
    std::vector<Candidate> candidates;
    bool anyToTry = false;
    for (const String& entry : Split(platforms, ';')) {
        candidates.push_back(Examine(entry, xDisplay));
        if (candidates.back().needsDisplay)
            anyToTry = true;
        else if (candidates.back().problem.empty()) // needs no display at all
            return std::make_unique<QApplication>(argc, argv);
    }
    String problems;
    for (const Candidate& candidate : candidates)
        problems += (problems.empty() ? "" : "; ") + candidate.problem;
    if (!anyToTry)
        throw Exception("Cannot open the display: " + problems);
    if (!PlatformPluginInstalled(QLatin1String(kFallbackPlatform))) {
        auto application = std::make_unique<QApplication>(argc, argv); // Qt's own end if none
        MakeRoomForPaints();
        return application;
    }

    // Qt connects once, and the fallback taken says that it could not.
    const QByteArray offered = QByteArray::fromStdString(platforms) + ';' + kFallbackPlatform;
    QByteArray argumentValue = offered;
    const EnvironmentSetting platformSetting("QT_QPA_PLATFORM", offered);
    if (platformArgument > 0)
        argv[platformArgument] = argumentValue.data(); // read (and taken out) by QApplication
    HeldMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> messages = std::move(HeldMessages());
    HeldMessages().clear();
    if (QGuiApplication::platformName() == QLatin1String(kFallbackPlatform)) {
        application.reset();
        throw Exception("Cannot open the display: " + problems);
    }
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        if (previous != nullptr)
            previous(message.type, context, message.text);
    }
    MakeRoomForPaints();
    return application;
}
