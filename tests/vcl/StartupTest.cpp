// Start-up and shut-down of a whole program, in child processes with displays of the
// test's choosing.
#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>

#include <cstdlib>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace {

// The child's environment: nothing of this one's display settings, the sanitizers' options.
std::vector<std::string> Environment(std::vector<std::string> settings) {
    // A variable that is unset here is left out rather than passed on empty. DISPLAY, LANG and
    // LC_ALL are not on the list, so the child has them only when a test names them.
    for (const char* kept : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(kept))
            settings.push_back(std::string(kept) + "=" + value);
    return settings;
}

// The mode is the program's only argument. A child that hangs is killed after 60 seconds and comes
// back with `finished` false, which is why the tests assert that before they look at anything
// else.
ChildResult RunProgram(const char* mode, std::vector<std::string> settings) {
    return RunChild(VCL_STARTUP_PROGRAM, {mode}, Environment(std::move(settings)), 60000);
}

// The pattern is not anchored, so it may match anywhere in the text and other output around it
// does no harm.
bool Matches(const std::string& text, const char* pattern) {
    return QRegularExpression(pattern).match(QString::fromStdString(text)).hasMatch();
}

// Built once, before main() runs. It gives Qt a runtime folder, so that no warning about a missing
// one mixes with the output under test.
const std::string kRuntime =
    "XDG_RUNTIME_DIR=" + std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");

} // namespace

// With no settings at all the child has neither a display nor a Qt platform chosen for it. Signal
// 0 with exit code 1 tells an orderly end from an abort.
TEST(Startup, WithoutAnyDisplayTheErrorGoesToStandardErrorAndTheExitCodeIsOne) {
    const ChildResult result = RunProgram("runs", {});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_TRUE(Matches(result.err, "Exception Exception in module vcl_startup_program at "
                                    "[0-9A-F]{8}\\.\\nCannot open the display: DISPLAY is not set"))
        << result.err;
    // Without a display no box can be shown, so the message must go to standard error alone.
    EXPECT_EQ(result.out.find("box:"), std::string::npos);
}

// Chosen by the environment or by Qt's own arguments: the error once, in the program's words.
TEST(Startup, AnUnreachableXDisplayIsReportedNotAborted) {
    using Arguments = std::vector<std::string>;
    // The three cases choose platform and display by environment only, platform by argument with
    // the display from the environment, and both by argument. They rely on no X server having the
    // number 4711.
    for (const auto& [arguments, settings] :
         {std::pair{Arguments{"fails"}, Arguments{"QT_QPA_PLATFORM=xcb", "DISPLAY=:4711"}},
          std::pair{Arguments{"fails", "-platform", "xcb"}, Arguments{"DISPLAY=:4711"}},
          std::pair{Arguments{"fails", "-platform", "xcb", "-display", ":4711"}, Arguments{}}}) {
        // The elements of a braced list are constant, so the runtime folder is added to a copy.
        Arguments environment = settings;
        environment.push_back(kRuntime);
        const ChildResult result =
            RunChild(VCL_STARTUP_PROGRAM, arguments, Environment(environment), 60000);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.signal, 0) << result.err;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("cannot connect to X display \":4711\""), std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find("could not connect to display"), std::string::npos)
            << result.err; // Qt's own words for it
    }
}

TEST(Startup, AFailingWindowShowsTheApplicationErrorBoxAndExitsWithOne) {
    const ChildResult result = RunProgram("fails", {"QT_QPA_PLATFORM=offscreen", kRuntime});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The bars and dots are escaped because they mean something else in a pattern. The address may
    // be any eight upper-case hexadecimal digits, since it can differ between builds.
    EXPECT_TRUE(Matches(result.out,
                        "box: Application Error \\| Exception TICMPException in module "
                        "vcl_startup_program at [0-9A-F]{8}\\.\\nUnable to register icmp\\.dll\\. "
                        "\\| buttons 1\\n"))
        << result.out;
    EXPECT_EQ(result.out.find("window destroyed"), std::string::npos); // never fully made
}

TEST(Startup, RunEndsWhenTheMainWindowClosesAndDestroysItFirst) {
    const ChildResult result = RunProgram("runs", {"QT_QPA_PLATFORM=offscreen", kRuntime});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The whole output is compared, so the order of the two lines proves that the window was
    // destroyed before the run returned, and nothing else may be printed.
    EXPECT_EQ(result.out, "window destroyed\nrun returned, main window gone\n");
}

// Places and font sizes stay logical pixels at 96 pixels per inch; Qt's high-DPI scaling
// draws the whole window larger on a denser screen.
TEST(Startup, OnADenserScreenQtScalesTheWholeWindow) {
    const ChildResult result =
        RunProgram("scale", {"QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=2", kRuntime});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Twice 495x165 is 990x330 on the device, while the client size and the font's 11 stay as
    // designed.
    EXPECT_NE(result.out.find("client 495x165 device 990x330 label font 11\n"), std::string::npos)
        << result.out;
}

// Qt's own texts, a box's button and an edit's context menu, follow the desktop's language
// when Qt's translations for it are installed, and stay English under another.
TEST(Startup, QtsOwnTextsFollowTheDesktopsLanguage) {
    const QString russian = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm";
    if (!QFile::exists(russian)) {
        const std::string why = russian.toStdString() + " is missing (qt6-translations-l10n)";
        // A missing catalogue skips the test on a developer's machine but fails it where CI is
        // exactly "true", so that it cannot go unnoticed there. FAIL() leaves the function, so the
        // skip below is not reached then.
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true")
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    const struct {
        const char* language;
        const char* cancel;
        const char* copy;
    } cases[] = {
        {"LANG=ru_RU.UTF-8", "buttons' catalogue: Отмена\n", "menu: &Копировать\t"},
        {"LC_ALL=ru_RU.UTF-8", "buttons' catalogue: Отмена\n", "menu: &Копировать\t"},
        {"LANG=C.UTF-8", "buttons' catalogue: Cancel\n", "menu: &Copy\t"},
    };
    // Each case names a single language variable, and the child inherits no other, so that one
    // alone decides. LANG and LC_ALL must work alike.
    for (const auto& c : cases) {
        const ChildResult result =
            RunProgram("texts", {"QT_QPA_PLATFORM=offscreen", kRuntime, c.language});
        ASSERT_TRUE(result.finished) << c.language;
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // This text is the same in all three languages' runs; the catalogue's "Cancel" and the
        // menu's "Copy" show whether a translation was loaded.
        EXPECT_NE(result.out.find("button: OK\n"), std::string::npos) << c.language << "\n"
                                                                      << result.out;
        EXPECT_NE(result.out.find(c.cancel), std::string::npos) << c.language << "\n" << result.out;
        // The tab ends the item's text and begins its shortcut, so the match covers the whole
        // word.
        EXPECT_NE(result.out.find(c.copy), std::string::npos) << c.language << "\n" << result.out;
    }
}
