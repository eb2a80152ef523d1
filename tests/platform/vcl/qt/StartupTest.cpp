// Start-up and shut-down of a whole program, in child processes with displays of the
// test's choosing.
#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>

#include <cstdlib>
#include <string>
#include <vector>

#include "Requirement.h"
#include "Subprocess.h"

namespace {

// The child's environment: nothing of this one's display settings, the sanitizers' options.
std::vector<std::string> Environment(std::vector<std::string> settings) {
    for (const char* kept : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(kept))
            settings.push_back(std::string(kept) + "=" + value);
    return settings;
}

// The program in the mode, with Qt's own arguments after it.
testsupport::ProcessResult RunProgram(const char* mode, std::vector<std::string> settings,
                                      const std::vector<std::string>& qtArguments = {}) {
    testsupport::ProcessOptions options;
    options.argv = {VCL_STARTUP_PROGRAM, mode};
    options.argv.insert(options.argv.end(), qtArguments.begin(), qtArguments.end());
    options.environment = Environment(std::move(settings));
    return testsupport::RunProcess(options, std::chrono::seconds(60));
}

bool Matches(const std::string& text, const char* pattern) {
    return QRegularExpression(pattern).match(QString::fromStdString(text)).hasMatch();
}

const std::string kRuntime =
    "XDG_RUNTIME_DIR=" + std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");

} // namespace

TEST(Startup, WithoutAnyDisplayTheErrorGoesToStandardErrorAndTheExitCodeIsOne) {
    const testsupport::ProcessResult result = RunProgram("runs", {});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.signal, 0) << result.errors;
    EXPECT_EQ(result.exitCode, 1) << result.errors;
    EXPECT_TRUE(Matches(result.errors,
                        "Exception Exception in module vcl_startup_program at "
                        "[0-9A-F]{8}\\.\\nCannot open the display: DISPLAY is not set"))
        << result.errors;
    EXPECT_EQ(result.output.find("box:"), std::string::npos);
}

// Chosen by the environment or by Qt's own arguments: the error once, in the program's words.
TEST(Startup, AnUnreachableXDisplayIsReportedNotAborted) {
    using Texts = std::vector<std::string>;
    for (const auto& [qtArguments, settings] :
         {std::pair{Texts{}, Texts{"QT_QPA_PLATFORM=xcb", "DISPLAY=:4711"}},
          std::pair{Texts{"-platform", "xcb"}, Texts{"DISPLAY=:4711"}},
          std::pair{Texts{"-platform", "xcb", "-display", ":4711"}, Texts{}}}) {
        Texts environment = settings;
        environment.push_back(kRuntime);
        const testsupport::ProcessResult result = RunProgram("fails", environment, qtArguments);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.signal, 0) << result.errors;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.errors.find("cannot connect to X display \":4711\""), std::string::npos)
            << result.errors;
        EXPECT_EQ(result.errors.find("could not connect to display"), std::string::npos)
            << result.errors; // Qt's own words for it
    }
}

TEST(Startup, AFailingWindowShowsTheApplicationErrorBoxAndExitsWithOne) {
    const testsupport::ProcessResult result =
        RunProgram("fails", {"QT_QPA_PLATFORM=offscreen", kRuntime});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1) << result.errors;
    EXPECT_TRUE(Matches(result.output,
                        "box: Application Error \\| Exception TICMPException in module "
                        "vcl_startup_program at [0-9A-F]{8}\\.\\nUnable to register icmp\\.dll\\. "
                        "\\| buttons 1\\n"))
        << result.output;
    EXPECT_EQ(result.output.find("window destroyed"), std::string::npos); // never fully made
}

TEST(Startup, RunEndsWhenTheMainWindowClosesAndDestroysItFirst) {
    const testsupport::ProcessResult result =
        RunProgram("runs", {"QT_QPA_PLATFORM=offscreen", kRuntime});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, "window destroyed\nrun returned, main window gone\n");
}

// Places and font sizes stay logical pixels at 96 pixels per inch; Qt's high-DPI scaling
// draws the whole window larger on a denser screen.
TEST(Startup, OnADenserScreenQtScalesTheWholeWindow) {
    const testsupport::ProcessResult result =
        RunProgram("scale", {"QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=2", kRuntime});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_NE(result.output.find("client 495x165 device 990x330 label font 11\n"),
              std::string::npos)
        << result.output;
}

// Qt's own texts, a box's button and an edit's context menu, follow the desktop's language
// when Qt's translations for it are installed, and stay English under another.
TEST(Startup, QtsOwnTextsFollowTheDesktopsLanguage) {
    const QString russian = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm";
    REQUIRE_OR_SKIP(QFile::exists(russian)
                        ? ""
                        : russian.toStdString() + " is missing (qt6-translations-l10n)");
    const struct {
        const char* language;
        const char* cancel;
        const char* copy;
    } cases[] = {
        {"LANG=ru_RU.UTF-8", "buttons' catalogue: Отмена\n", "menu: &Копировать\t"},
        {"LC_ALL=ru_RU.UTF-8", "buttons' catalogue: Отмена\n", "menu: &Копировать\t"},
        {"LANG=C.UTF-8", "buttons' catalogue: Cancel\n", "menu: &Copy\t"},
    };
    for (const auto& c : cases) {
        const testsupport::ProcessResult result =
            RunProgram("texts", {"QT_QPA_PLATFORM=offscreen", kRuntime, c.language});
        ASSERT_TRUE(result.finished) << c.language;
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_NE(result.output.find("button: OK\n"), std::string::npos) << c.language << "\n"
                                                                         << result.output;
        EXPECT_NE(result.output.find(c.cancel), std::string::npos) << c.language << "\n"
                                                                   << result.output;
        EXPECT_NE(result.output.find(c.copy), std::string::npos) << c.language << "\n"
                                                                 << result.output;
    }
}
