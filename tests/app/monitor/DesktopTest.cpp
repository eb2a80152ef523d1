// The monitor's window under a real window manager: an X server of the test's own (Xvfb, on a
// display it picks itself, in the test's own network namespace where it can have one), openbox
// on it, and the window on Qt's xcb platform. The window
// manager maximises and restores it (wmctrl, as the title bar's button does), and the pointer
// drags its frame's corner (xdotool), as a user does. The program itself runs there too, its
// buttons pressed and its window closed by the pointer and the window manager, its icon read
// as the window manager reads it.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMargins>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EchoResponder.h"
#include "Forms.hpp"
#include "Ping2_ZUX_200710_v02p.h"
#include "PrivateNetwork.h"
#include "QtPrinting.h"
#include "Subprocess.h"
#include "TempFolder.h"
#include "TickPaints.h"
#include "VclQt.h"

namespace {

constexpr QSize kDesignedClientSize(495, 165);
constexpr QRect kDesignedPane(8, 120, 473, 185);

// A program running in the background, with the test's environment and its standard output
// going to `output` (dropped when empty), in the folder `folder` (the test's own when empty),
// given the descriptors `passed`, with exactly the entries of `environment` where given (else
// the test's own); ended (SIGTERM) and waited for on destruction.
class Background {
public:
    explicit Background(std::vector<std::string> argv, const std::string& output = "",
                        const std::string& folder = "", std::vector<int> passed = {},
                        std::optional<std::vector<std::string>> environment = std::nullopt) {
        testsupport::ProcessOptions options;
        options.argv = std::move(argv);
        options.environment = std::move(environment);
        options.output =
            output.empty() ? testsupport::Stream::Discard : testsupport::Stream::ToFile;
        options.outputFile = output;
        options.errors = testsupport::Stream::Inherit;
        options.workingFolder = folder;
        options.passedDescriptors = std::move(passed);
        options.endSignal = SIGTERM;
        process_ = testsupport::Subprocess::Start(options, whyNot_);
        if (!process_)
            whyNot_ += " (scripts/install-deps)";
    }

    const std::string& whyNot() const { return whyNot_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    bool running() { return process_ && !process_->Ended(); }
    bool succeeded() {
        const std::optional<int> status = process_ ? process_->Ended() : std::nullopt;
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

private:
    std::unique_ptr<testsupport::Subprocess> process_;
    std::string whyNot_;
};

// Starts a session bus of the test's own at the address, and waits until it listens (it
// prints its address then, into `addressFile`): "" or why not.
std::string startSessionBus(std::optional<Background>& bus, const std::string& address,
                            const std::string& addressFile,
                            std::optional<std::vector<std::string>> environment = std::nullopt) {
    bus.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                         "--print-address=1", "--address=" + address},
                addressFile, "", std::vector<int>{}, std::move(environment));
    if (!bus->whyNot().empty())
        return bus->whyNot();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream printed(addressFile);
        std::string line;
        if (std::getline(printed, line) && !printed.eof())
            return "";
        if (!bus->running())
            return "the session bus ended at start";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "the session bus did not start within 10 s";
}

// The X server and the window manager, started before the application object exists.
struct Desktop {
    std::string whyNot;        // empty when the desktop runs
    std::string networkWhyNot; // empty in a network of the test's own
    std::optional<Background> server;
    std::optional<Background> sessionBus; // for a window manager that keeps its settings there
    std::optional<testsupport::TempFolder> sessionBusFolder;
    std::optional<Background> manager;
};

// The window manager, openbox unless DESKTOP_MANAGER names xfwm4 or metacity.
std::string managerName() {
    const char* name = std::getenv("DESKTOP_MANAGER");
    return name != nullptr && *name != '\0' ? name : "openbox";
}

// Whether the window manager still offers resizing the window, which must then refuse other
// sizes itself: openbox takes maximising away from a window it may not resize, and metacity
// ignores the Motif hints that leave resizing out.
bool managerOffersResize() {
    return managerName() == "openbox" || managerName() == "metacity";
}

Desktop& desktop() {
    static Desktop instance;
    return instance;
}

// The display number Xvfb writes to the pipe once it listens; "" after ten seconds without.
std::string readDisplay(int fd) {
    std::string text;
    pollfd watched{fd, POLLIN, 0};
    while (text.find('\n') == std::string::npos && poll(&watched, 1, 10000) > 0) {
        char chunk[32];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text.find('\n') == std::string::npos ? std::string() : text.substr(0, text.find('\n'));
}

// The screen's size in pixels, "1280x1024" unless DESKTOP_SCREEN names another.
std::string screenSize() {
    const char* size = std::getenv("DESKTOP_SCREEN");
    return size != nullptr && *size != '\0' ? size : "1280x1024";
}

// The X server's arguments. In a network namespace of the test's own the server listens on
// its abstract socket alone, which belongs to that namespace: a server started beside it in
// another namespace may pick the same number, and unlinks the socket file of that number to
// bind its own (then, failing, unlinks it again), which would cut this server off from its
// clients; nor does this one unlink another server's file.
std::vector<std::string> serverArguments(int displayFd, bool ownNetwork) {
    // -noreset: the server never resets (compiling its keymap anew) when its last client goes,
    // as the window manager's readiness probes do before the manager connects.
    std::vector<std::string> arguments{"Xvfb",      "-displayfd", std::to_string(displayFd),
                                       "-screen",   "0",          screenSize() + "x24",
                                       "-nolisten", "tcp",        "-noreset"};
    if (ownNetwork)
        arguments.insert(arguments.end(), {"-nolisten", "unix"});
    return arguments;
}

std::string startDesktop(Desktop& parts) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::string("no pipe: ") + std::strerror(errno);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    parts.server.emplace(serverArguments(fds[1], parts.networkWhyNot.empty()), "", "",
                         std::vector<int>{fds[1]});
    close(fds[1]);
    const std::string number = parts.server->whyNot().empty() ? readDisplay(fds[0]) : "";
    close(fds[0]);
    if (!parts.server->whyNot().empty())
        return parts.server->whyNot();
    if (number.empty())
        return "Xvfb did not report its display";
    setenv("DISPLAY", (":" + number).c_str(), 1);

    if (managerName() == "xfwm4" || managerName() == "metacity") {
        // xfwm4 and metacity read their settings through the session bus: one of the test's
        // own, on an abstract socket (private to the test's network namespace where it has
        // one).
        const std::string bus = "unix:abstract=pingmon-desktop-" + std::to_string(getpid());
        parts.sessionBusFolder.emplace("desktop-bus");
        if (std::string whyNot = startSessionBus(
                parts.sessionBus, bus, (parts.sessionBusFolder->path() / "address").string());
            !whyNot.empty())
            return whyNot;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        if (managerName() == "xfwm4")
            parts.manager.emplace(
                std::vector<std::string>{"xfwm4", "--compositor=off", "--sm-client-disable"});
        else
            parts.manager.emplace(
                std::vector<std::string>{"metacity", "--no-composite", "--sm-disable"});
    } else {
        // The packaged configuration, whatever the user's own says.
        parts.manager.emplace(std::vector<std::string>{"openbox", "--sm-disable", "--config-file",
                                                       "/etc/xdg/openbox/rc.xml"});
    }
    if (!parts.manager->whyNot().empty())
        return parts.manager->whyNot();
    // The manager is ready once it answers as one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        Background probe({"wmctrl", "-m"});
        if (!probe.whyNot().empty())
            return probe.whyNot();
        while (probe.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (probe.succeeded())
            return "";
        if (!parts.manager->running())
            return managerName() + " ended at start";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return managerName() + " did not come up within 20 s";
}

// Turns an event loop as the program's own does, until done() or the timeout: the window
// handles each event as it comes (QTest's waits handle them in batches between sleeps, which
// hides the order in which the window manager's events arrive).
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(10);
    if (!done())
        loop.exec();
    return done();
}

void wait(int ms) {
    waitFor([] { return false; }, ms);
}

// Runs a tool to its end while the window goes on handling its events; what it wrote to its
// standard output goes to *output; in the test's environment unless `environment` is given.
bool runTool(std::vector<std::string> argv, std::string* output = nullptr,
             std::optional<std::vector<std::string>> environment = std::nullopt) {
    QTemporaryFile file;
    if (output != nullptr && !file.open())
        return false;
    Background tool(std::move(argv), output != nullptr ? file.fileName().toStdString() : "", "", {},
                    std::move(environment));
    EXPECT_EQ(tool.whyNot(), "");
    EXPECT_TRUE(waitFor([&] { return !tool.running(); }, 20000));
    if (output != nullptr)
        *output = file.readAll().toStdString();
    return tool.succeeded();
}

std::string hexId(const QWidget& window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window.winId()));
    return text;
}

// A window's client area on the screen, as the X server has it (its pixels); fields it does
// not say are -1, and all four when xwininfo fails.
QRect clientGeometry(const std::string& windowId) {
    std::string text;
    if (!runTool({"xwininfo", "-id", windowId}, &text))
        return QRect(QPoint(-1, -1), QSize(-1, -1));
    const auto field = [&](const char* name) {
        const std::size_t at = text.find(name);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + std::strlen(name));
    };
    return QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
                 field("Height:"));
}

// The place of a window's client area on the screen, as the X server has it.
QPoint clientPlace(const std::string& windowId) {
    return clientGeometry(windowId).topLeft();
}

// The widths of a window's frame as the window manager gives them (_NET_FRAME_EXTENTS, in the
// server's pixels); none before it has framed the window.
std::optional<QMargins> frameExtents(const std::string& windowId) {
    std::string text;
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!runTool({"xprop", "-id", windowId, "-notype", "_NET_FRAME_EXTENTS"}, &text) ||
        std::sscanf(text.c_str(), "_NET_FRAME_EXTENTS = %d, %d, %d, %d", &left, &right, &top,
                    &bottom) != 4)
        return std::nullopt;
    return QMargins(left, top, right, bottom);
}

std::string makeWindow(TForm1*& form) {
    try {
        form = new TForm1(Application);
        return "";
    } catch (const std::exception& error) {
        return std::string("the window cannot be made: ") + error.what();
    }
}

class DesktopTest : public testing::Test {
protected:
    void SetUp() override {
        // Skipped with the reason, or failed under CI=true.
        REQUIRE_OR_SKIP(desktop().whyNot);
        REQUIRE_OR_SKIP(makeWindow(form_));
        form_->Show();
        window_ = QtWidgetOf(form_);
        // Managed: the window manager has framed it.
        ASSERT_TRUE(waitFor(
            [&] { return window_->frameGeometry().size() != window_->geometry().size(); }, 10000));
        ASSERT_EQ(window_->size(), kDesignedClientSize);
    }
    void TearDown() override { delete form_; }

    // The places and sizes of everything on the window.
    std::map<QWidget*, QRect> controlGeometries() const {
        std::map<QWidget*, QRect> geometries;
        for (QWidget* child : window_->findChildren<QWidget*>())
            geometries[child] = child->geometry();
        return geometries;
    }

    // The window's frame on the screen, from the frame's widths the window manager gives
    // (Qt's own frame geometry keeps the widths it first saw).
    QRect frameOnScreen() {
        const std::optional<QMargins> widths = frameExtents(hexId(*window_));
        if (!widths)
            return {};
        return QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size()) + *widths;
    }

    QPoint placeOnScreen() { return clientPlace(hexId(*window_)); }

    // The frame as the X server and the window manager have it, in the server's pixels
    // (the client's place and size from xwininfo, the frame's widths from the manager).
    QRect frameInServerPixels() {
        const QRect client = clientGeometry(hexId(*window_));
        const std::optional<QMargins> widths = frameExtents(hexId(*window_));
        if (client.width() < 0 || !widths)
            return {};
        return client + *widths;
    }

    // The actions the window manager offers for the window (_NET_WM_ALLOWED_ACTIONS, each
    // without its prefix _NET_WM_ACTION_), "" where it publishes none.
    std::string allowedActions() {
        std::string text;
        if (!runTool({"xprop", "-id", hexId(*window_), "-notype", "_NET_WM_ALLOWED_ACTIONS"},
                     &text) ||
            text.find('=') == std::string::npos)
            return "";
        std::string actions;
        for (std::size_t at = text.find('='); at != std::string::npos;
             at = text.find(',', at + 1)) {
            const std::size_t start = text.find_first_not_of(" =,", at);
            const std::size_t end = text.find_first_of(",\n", start);
            if (start == std::string::npos)
                break;
            std::string action = text.substr(start, end - start);
            if (action.rfind("_NET_WM_ACTION_", 0) == 0)
                action.erase(0, std::strlen("_NET_WM_ACTION_"));
            actions += (actions.empty() ? "" : " ") + action;
        }
        return actions;
    }

    bool offers(const std::string& actions, const std::string& action) {
        return (" " + actions + " ").find(" " + action + " ") != std::string::npos;
    }

    // As the title bar's button does, once the window manager offers it.
    bool maximise(bool on) {
        std::string actions;
        EXPECT_TRUE(
            waitFor([&] { return offers(actions = allowedActions(), "MAXIMIZE_HORZ"); }, 5000))
            << "offered: " << actions;
        return runTool({"wmctrl", "-i", "-r", hexId(*window_), "-b",
                        std::string(on ? "add" : "remove") + ",maximized_vert,maximized_horz"});
    }

    // Presses the pointer's button at a point of the screen (the server's pixels), drags it by
    // the offset in two steps and releases it; the window's client size (in its logical pixels)
    // while the button is still held.
    QSize dragBy(QPoint from, QPoint offset) {
        const QPoint to = from + offset;
        const auto text = [](int number) { return std::to_string(number); };
        EXPECT_TRUE(runTool({"xdotool", "mousemove", text(from.x()), text(from.y()), "sleep", "0.2",
                             "mousedown", "1", "mousemove", text(from.x() + offset.x() / 2),
                             text(from.y() + offset.y() / 2), "sleep", "0.2", "mousemove",
                             text(to.x()), text(to.y()), "sleep", "0.2"}));
        const QSize held = serverClientSize();
        EXPECT_TRUE(runTool({"xdotool", "mouseup", "1"}));
        return held;
    }

    // The client area's size as the X server has it, in the window's logical pixels.
    QSize serverClientSize() {
        const QSize size = clientGeometry(hexId(*window_)).size();
        if (size.width() < 0 && size.height() < 0)
            return {};
        const qreal scale = window_->devicePixelRatioF();
        return QSize(qRound(size.width() / scale), qRound(size.height() / scale));
    }

    TForm1* form_ = nullptr;
    QWidget* window_ = nullptr;
};

TEST_F(DesktopTest, MaximisingShowsTheWholePaneAndRestoringGivesTheDesignedSizeBack) {
    const auto before = controlGeometries();
    const QPoint placeBefore = placeOnScreen();
    QWidget* pane = QtWidgetOf(form_->RichEdit1);
    EXPECT_EQ(pane->visibleRegion().boundingRect().height(), 45); // the top of the pane only

    ASSERT_TRUE(maximise(true));
    const QRect workArea = window_->screen()->availableGeometry();
    QRect frame;
    ASSERT_TRUE(waitFor(
        [&] { return window_->isMaximized() && (frame = frameOnScreen()) == workArea; }, 10000))
        << "frame " << frame.width() << "x" << frame.height() << " at " << frame.x() << ","
        << frame.y() << " in a work area of " << workArea.width() << "x" << workArea.height();
    EXPECT_GT(window_->height(), kDesignedPane.bottom());
    EXPECT_EQ(controlGeometries(), before) << "the controls moved or changed size";
    EXPECT_EQ(pane->geometry(), kDesignedPane);
    EXPECT_EQ(pane->visibleRegion().boundingRect(), pane->rect()); // wholly in view

    ASSERT_TRUE(maximise(false));
    EXPECT_TRUE(waitFor(
        [&] { return !window_->isMaximized() && window_->size() == kDesignedClientSize; }, 10000))
        << window_->width() << "x" << window_->height();
    // Back where it was, not at the maximised window's place.
    wait(500);
    const QPoint placeAfter = placeOnScreen();
    EXPECT_EQ(placeAfter, placeBefore)
        << "restored at " << placeAfter.x() << "," << placeAfter.y() << ", before at "
        << placeBefore.x() << "," << placeBefore.y();
    EXPECT_EQ(controlGeometries(), before);
    EXPECT_EQ(pane->visibleRegion().boundingRect().height(), 45);
}

// Run on a 1280 x 1024 screen, an 800 x 600 one and at twice the size (QT_SCALE_FACTOR=2;
// see CMakeLists.txt), all in the X server's own pixels: the frame lies wholly in the work area
// the window manager gives, at its designed place (421, 411 at 96 ppi) on each axis where it
// fits, else with its far edge on the work area's.
TEST_F(DesktopTest, TheFrameOpensInsideTheWorkAreaAtItsDesignedPlaceWhereItFits) {
    std::string text;
    QRect workArea;
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(runTool({"xprop", "-root", "-notype", "_NET_WORKAREA"}, &text));
    ASSERT_EQ(
        std::sscanf(text.c_str(), "_NET_WORKAREA = %d, %d, %d, %d", &left, &top, &width, &height),
        4)
        << text;
    workArea = QRect(left, top, width, height);
    wait(500); // past the window's own move once framed
    const QRect frame = frameInServerPixels();
    ASSERT_TRUE(frame.isValid());
    const qreal scale = window_->devicePixelRatioF();
    const QPoint designed(qRound(421 * scale), qRound(411 * scale));
    const auto describe = [&] {
        return std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + " at " +
               std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " in " +
               std::to_string(workArea.width()) + "x" + std::to_string(workArea.height()) + " at " +
               std::to_string(workArea.x()) + "," + std::to_string(workArea.y());
    };
    EXPECT_TRUE(workArea.contains(frame)) << describe();
    const bool fitsAcross = designed.x() + frame.width() <= workArea.right() + 1;
    const bool fitsDown = designed.y() + frame.height() <= workArea.bottom() + 1;
    // Qt places the window in its own (logical) pixels, in which a frame 1 pixel wide is half
    // of one at 2x: its edge may fall a pixel short of the work area's.
    const int slack = qRound(scale) - 1;
    EXPECT_NEAR(frame.x(), fitsAcross ? designed.x() : workArea.right() + 1 - frame.width(), slack)
        << describe();
    EXPECT_NEAR(frame.y(), fitsDown ? designed.y() : workArea.bottom() + 1 - frame.height(), slack)
        << describe();
}

TEST_F(DesktopTest, ATickRepaintsThePaneOnceAndOnlyTheCountsThatChanged) {
    expectTicksRepaintOnlyWhatChanged(*form_, waitFor);
}

// The program's icon reaches the window manager once its window has been painted, at the
// sizes window managers show it.
TEST(DesktopProgramTest, TheWindowManagerIsOfferedTheIconAtTheSizesItShows) {
    REQUIRE_OR_SKIP(desktop().whyNot);
    Background program({PINGMON_PROGRAM});
    ASSERT_EQ(program.whyNot(), "");
    std::string window;
    ASSERT_TRUE(runTool({"xdotool", "search", "--sync", "--all", "--onlyvisible", "--pid",
                         std::to_string(program.pid()), "--name", "^ping  v02p$"},
                        &window));
    window = window.substr(0, window.find('\n'));
    const auto offeredSides = [&] {
        std::string text;
        std::vector<long> numbers;
        if (runTool({"xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"}, &text))
            for (const char* at = std::strchr(text.c_str(), '='); at != nullptr;
                 at = std::strchr(at + 1, ','))
                numbers.push_back(std::strtol(at + 1, nullptr, 10));
        // Each picture is its width, its height and as many pixels.
        std::vector<long> sides;
        for (std::size_t at = 0; at + 1 < numbers.size(); at += 2 + numbers[at] * numbers[at + 1])
            sides.push_back(numbers[at]);
        return sides;
    };
    std::vector<long> sides;
    EXPECT_TRUE(waitFor([&] { return !(sides = offeredSides()).empty(); }, 10000));
    EXPECT_EQ(sides, (std::vector<long>{16, 24, 32, 48, 64, 128}));
}

// What a screen reader reads of the program: an AT-SPI client (atspi_tree.py, beside this
// test's source) reads the running program's accessible tree from the accessibility bus, which
// a session bus of the test's own starts on demand (at-spi2-core's bus launcher and registry,
// their sockets in a runtime folder of the test's own) and which Qt's bridge registers with.
// Each box is a text named by its caption, the output pane by its first line (it has no
// caption), the buttons by their captions and the window by its title.
TEST(DesktopProgramTest, AScreenReaderReadsEachBoxByItsCaption) {
    REQUIRE_OR_SKIP(desktop().whyNot);
    testsupport::TempFolder runtime("atspi-runtime");
    testsupport::TempFolder folder("atspi-program");
    const std::string bus = "unix:abstract=pingmon-atspi-" + std::to_string(getpid());
    std::vector<std::string> environment = testsupport::EnvironmentWithout(
        {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON="});
    environment.insert(environment.end(), {"DBUS_SESSION_BUS_ADDRESS=" + bus,
                                           "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                           "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    // Only once the bus listens may the program look for it.
    std::optional<Background> sessionBus;
    REQUIRE_OR_SKIP(
        startSessionBus(sessionBus, bus, (runtime.path() / "bus-address").string(), environment));
    Background program({PINGMON_PROGRAM}, "", folder.path().string(), {}, environment);
    ASSERT_EQ(program.whyNot(), "");

    std::string tree;
    const bool read =
        runTool({"/usr/bin/python3", ATSPI_TREE_SCRIPT, std::to_string(program.pid()), "20"}, &tree,
                environment);
    if (!read && tree.starts_with("unavailable: "))
        REQUIRE_OR_SKIP(tree.substr(0, tree.find('\n')));
    ASSERT_TRUE(read) << tree;

    // Each line: two spaces a level below the application, the role, a tab, the name.
    std::vector<std::string> windowNames, textNames, buttonNames;
    for (std::size_t at = 0; at < tree.size();) {
        const std::size_t end = std::min(tree.find('\n', at), tree.size());
        const std::string line = tree.substr(at, end - at);
        at = end + 1;
        const std::size_t depth = line.find_first_not_of(' ') / 2;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string role = line.substr(depth * 2, tab - depth * 2);
        const std::string name = line.substr(tab + 1);
        if (depth == 1)
            windowNames.push_back(name);
        else if (role == "text")
            textNames.push_back(name);
        else if (role == "push button")
            buttonNames.push_back(name);
    }
    std::sort(textNames.begin(), textNames.end());
    std::sort(buttonNames.begin(), buttonNames.end());
    EXPECT_EQ(windowNames, (std::vector<std::string>{"ping  v02p"})) << tree;
    EXPECT_EQ(textNames, (std::vector<std::string>{"Curent", "File name", "Lost", "Max", "Min",
                                                   "Package Size", "Ping IP", "Ping delay S",
                                                   "Sent", "Taken", "Место вывода результатов "}))
        << tree;
    EXPECT_EQ(buttonNames, (std::vector<std::string>{"Ping", "Stop"})) << tree;
}

// The frame offers maximising, and no resizing wherever the window manager lets it keep one
// without the other (it ties them under openbox and ignores the hints under metacity).
TEST_F(DesktopTest, TheFrameOffersMaximisingAndNoResizingWhereTheManagerLetsIt) {
    std::string actions;
    EXPECT_TRUE(waitFor(
        [&] {
            actions = allowedActions();
            return offers(actions, "MAXIMIZE_HORZ") && offers(actions, "MAXIMIZE_VERT") &&
                   offers(actions, "RESIZE") == managerOffersResize();
        },
        5000))
        << managerName() << " offers " << actions;
    EXPECT_TRUE(offers(actions, "MOVE") && offers(actions, "MINIMIZE") && offers(actions, "CLOSE"))
        << actions;
}

// Drags of the right border, the bottom border and the lower right corner: the window manager
// offers no resize there (the window never stretches; xfwm4 moves it instead, as it does every
// window it may not resize), or the window takes its designed size back once the button is
// released and the frame stays where it was (openbox; metacity, which tells the window nothing
// when the drag ends).
TEST_F(DesktopTest, DraggingTheBorderNeitherMovesNorResizesTheWindow) {
    struct Drag {
        const char* what;
        QPoint (*grip)(const QRect& frame);
        QPoint offset;
    };
    const Drag drags[] = {
        {"right border", [](const QRect& f) { return QPoint(f.right(), f.center().y()); },
         QPoint(40, 0)},
        {"bottom border", [](const QRect& f) { return QPoint(f.center().x(), f.bottom()); },
         QPoint(0, 40)},
        {"lower right corner", [](const QRect& f) { return f.bottomRight() - QPoint(2, 2); },
         QPoint(160, 120)},
    };
    wait(500); // past the window's own move once framed
    for (const Drag& drag : drags) {
        const QRect before = frameInServerPixels();
        ASSERT_TRUE(before.isValid());
        const QSize held = dragBy(drag.grip(before), drag.offset);
        if (!managerOffersResize()) {
            EXPECT_EQ(held, kDesignedClientSize) << drag.what << ": stretched while held";
        }
        // The window manager may hold the size the drag gives until the button is released.
        QSize released;
        EXPECT_TRUE(
            waitFor([&] { return (released = serverClientSize()) == kDesignedClientSize; }, 500))
            << drag.what << ": " << released.width() << "x" << released.height()
            << " half a second after the release";
        wait(1000);
        const QRect after = frameInServerPixels();
        EXPECT_EQ(after.size(), before.size()) << drag.what;
        if (managerOffersResize()) {
            EXPECT_EQ(after.topLeft(), before.topLeft())
                << drag.what << ": moved from " << before.x() << "," << before.y() << " to "
                << after.x() << "," << after.y();
        }
        EXPECT_EQ(window_->size(), kDesignedClientSize) << drag.what;
    }
}

// The same drag does resize a window with a sizeable border, so it reaches the frame.
TEST_F(DesktopTest, ASizeableBorderFollowsTheDrag) {
    form_->SetBorderStyle(bsSizeable);
    ASSERT_TRUE(waitFor([&] { return window_->isVisible(); }, 10000));
    ASSERT_TRUE(waitFor(
        [&] { return window_->frameGeometry().size() != window_->geometry().size(); }, 10000));
    wait(500);
    dragBy(frameInServerPixels().bottomRight() - QPoint(2, 2), QPoint(160, 120));
    EXPECT_TRUE(
        waitFor([&] { return window_->size() == kDesignedClientSize + QSize(160, 120); }, 5000))
        << window_->width() << "x" << window_->height();
}

// The program itself on the desktop, in a scratch folder of its own (where its log file goes),
// its echoes answered by the tests' responder after 3.5 s, its period 1 s: the user acts 2 s
// into an echo, while the program waits for the reply, as on the platform a user's input
// waits in the queue. That input is handled before the tick that fell due meanwhile, so the
// echo under way is the last one.
class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(desktop().whyNot);
        REQUIRE_OR_SKIP(desktop().networkWhyNot);
        try {
            responder_.emplace(testnet::Behaviour{.delay = kEchoDelay});
        } catch (const std::exception& error) {
            REQUIRE_OR_SKIP(std::string("no echo responder: ") + error.what());
        }
        ASSERT_TRUE(testnet::setKernelEcho(false));
        program_.emplace(std::vector<std::string>{PINGMON_PROGRAM}, "", folder_.path().string());
        ASSERT_EQ(program_->whyNot(), "");
        std::string found;
        ASSERT_TRUE(runTool({"xdotool", "search", "--sync", "--all", "--onlyvisible", "--pid",
                             std::to_string(program_->pid()), "--name", "^ping  v02p$"},
                            &found));
        windowId_ = found.substr(0, found.find('\n'));
        ASSERT_FALSE(windowId_.empty());
        // Period 1 s, then "Ping": the first tick comes a second later.
        click(QPoint(444, 10)); // Edit10
        ASSERT_TRUE(runTool({"xdotool", "key", "End", "BackSpace", "type", "1"}));
        click(QPoint(44, 36)); // Button1
        ASSERT_TRUE(responder_->waitForRequests(1, std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    void TearDown() override {
        program_.reset();
        responder_.reset();
        testnet::setKernelEcho(true);
    }

    void click(QPoint client) {
        const QPoint at = clientPlace(windowId_) + client;
        EXPECT_TRUE(runTool({"xdotool", "mousemove", "--sync", std::to_string(at.x()),
                             std::to_string(at.y()), "click", "1"}));
    }

    // The lines of the log file.
    int logLines() const {
        QFile log(QString::fromStdString(folder_ / "log1.txt"));
        return log.open(QIODevice::ReadOnly) ? static_cast<int>(log.readAll().count('\n')) : -1;
    }

    static constexpr std::chrono::milliseconds kEchoDelay{3500};
    std::optional<testnet::EchoResponder> responder_;
    testsupport::TempFolder folder_{"desktop-test"};
    std::optional<Background> program_;
    std::string windowId_;
};

TEST_F(ProgramTest, StopPressedDuringAnEchoEndsWithThatEcho) {
    click(QPoint(116, 36)); // Button2
    // The echo's reply, then three periods.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500) + std::chrono::seconds(3));
    EXPECT_EQ(responder_->requestCount(), 1u);
    EXPECT_EQ(logLines(), 1);
    EXPECT_TRUE(program_->running());
}

TEST_F(ProgramTest, ClosingDuringAnEchoEndsTheProgramWithThatEcho) {
    ASSERT_TRUE(runTool({"wmctrl", "-i", "-c", windowId_}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (program_->running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(program_->succeeded()) << "the program did not end with 0";
    EXPECT_EQ(responder_->requestCount(), 1u);
    EXPECT_EQ(logLines(), 1);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    Desktop& parts = desktop();
    // The echo engine needs an ICMP socket to start; a network of the test's own allows
    // datagram ones also to a normal user. Without it a root user still has raw ones. Entered
    // before the X server starts, which then lives in it too.
    parts.networkWhyNot = testnet::enterPrivateNetwork();
    if (parts.networkWhyNot.empty())
        testnet::allowDatagramPing(true);
    parts.whyNot = startDesktop(parts);
    if (!parts.whyNot.empty())
        return RUN_ALL_TESTS();
    // This test's window needs X11, whatever the other tests use.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    TApplication::Startup(argc, argv);
    try {
        Application->Initialize();
    } catch (const std::exception& error) {
        parts.whyNot = error.what();
        return RUN_ALL_TESTS();
    }
    const int result = RUN_ALL_TESTS();
    ShutDownApplication();
    return result;
}
