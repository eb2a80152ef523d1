// The application object: its title, its error report and boxes, and the texts of both.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QRegularExpression>

#include <stdexcept>

#include "Dialogs.hpp"
#include "ErrorText.h"
#include "EventLoop.h"
#include "Forms.hpp"
#include "SysUtils.hpp"
#include "VclTesting.h"

// As the echo engine names its error.
class TICMPException : public Exception {
public:
    using Exception::Exception;
};

struct TitleCase {
    const char* path;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* out) {
    *out << '"' << c.path << '"';
}

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, IsTheFileNameCutAtItsFirstDotWithLaterLettersInLowerCase) {
    EXPECT_EQ(DefaultTitle(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Programs, TitleTest,
                         ::testing::Values(TitleCase{"/usr/bin/pingmon", "pingmon"},
                                           TitleCase{"pingmon", "pingmon"},
                                           TitleCase{"/opt/PingMon.bin", "Pingmon"},
                                           TitleCase{"./PING2.EXE", "Ping2"},
                                           TitleCase{"/a.b/Project1.v2.x", "Project1"},
                                           TitleCase{"/usr/bin/ПИНГ", "Пинг"},
                                           TitleCase{"/usr/bin/.hidden", ""}, TitleCase{"", ""}));

TEST(Title, TheApplicationsIsThatOfItsProgramFileUnlessSet) {
    EXPECT_EQ(Application->Title(), "vcl_tests");
    Application->SetTitle("Monitor");
    EXPECT_EQ(Application->Title(), "Monitor");
    Application->SetTitle("vcl_tests");
}

struct StopCase {
    const char* message;
    const char* shown;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << '"' << c.message << '"';
}

class FullStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(FullStopTest, IsAddedWhenTheLastCharacterSortsAfterIt) {
    EXPECT_EQ(WithFullStop(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Messages, FullStopTest,
                         ::testing::Values(StopCase{"abc", "abc."}, StopCase{"abc.", "abc."},
                                           StopCase{"x)", "x)"}, StopCase{"1", "1."},
                                           StopCase{"", ""}, StopCase{"a!", "a!"},
                                           StopCase{"a ", "a "}, StopCase{"a/", "a/."},
                                           StopCase{"a-", "a-"}, StopCase{"Хост", "Хост."}));

TEST(StartupErrorText, NamesTheClassTheModuleAnAddressAndTheMessage) {
    const String text = StartupErrorText(
        std::make_exception_ptr(TICMPException("Unable to register icmp.dll")), "pingmon");
    const QRegularExpression form("^Exception TICMPException in module pingmon at [0-9A-F]{8}\\.\\n"
                                  "Unable to register icmp\\.dll\\.$");
    EXPECT_TRUE(form.match(QString::fromStdString(text)).hasMatch()) << text;

    EXPECT_EQ(ErrorClassName(std::make_exception_ptr(std::runtime_error("x"))),
              "std::runtime_error");
    EXPECT_EQ(ErrorClassName(std::make_exception_ptr(7)), "int");
    const String unknown = StartupErrorText(std::make_exception_ptr(7), "pingmon");
    EXPECT_EQ(unknown, "Exception int in module pingmon at 00000000.\n");
}
