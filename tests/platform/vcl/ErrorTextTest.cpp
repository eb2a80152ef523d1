// The texts of the application's boxes: its title, the full stop after an error's message,
// and the box of an error that ended the start-up.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "ErrorText.h"
#include "Forms.hpp"
#include "Requirement.h"
#include "SysUtils.hpp"
#include "VclProbe.h"

// As the echo engine names its error.
class TICMPException : public Exception {
public:
    using Exception::Exception;
};

struct TitleCase {
    const char* path;
    const char* title;
};

// Prints the path alone, which identifies the case; the expected title appears in the failed
// comparison.
void PrintTo(const TitleCase& c, std::ostream* out) {
    *out << '"' << c.path << '"';
}

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, IsTheFileNameCutAtItsFirstDotWithLaterLettersInLowerCase) {
    EXPECT_EQ(DefaultTitle(GetParam().path), GetParam().title);
}

// Only the last part of the path counts, so the dot in /a.b/ cuts nothing and Project1.v2.x gives
// Project1. The first letter keeps its case: PING2 becomes Ping2, while ping stays as it is. The
// Cyrillic names need lower-casing by character, not by ASCII byte. A name that starts with its
// dot leaves an empty title.
INSTANTIATE_TEST_SUITE_P(
    Programs, TitleTest,
    ::testing::Values(TitleCase{"/usr/bin/pingmon", "pingmon"}, TitleCase{"pingmon", "pingmon"},
                      TitleCase{"/opt/PingMon.bin", "Pingmon"}, TitleCase{"./PING2.EXE", "Ping2"},
                      TitleCase{"/a.b/Project1.v2.x", "Project1"},
                      TitleCase{"/usr/bin/ПИНГ", "Пинг"},
                      TitleCase{"C:/Program Files/PingMon/PINGMON.EXE", "Pingmon"},
                      TitleCase{"C:/ПИНГ/МОНИТОР.v2.exe", "Монитор"},
                      TitleCase{"Z:/x/ping.exe", "ping"}, TitleCase{"/usr/bin/.hidden", ""},
                      TitleCase{"", ""}));

// The program file is vcl_shared_tests on Linux, vcl_shared_tests.exe on Windows.
TEST(Title, TheApplicationsIsThatOfItsProgramFileUnlessSet) {
    REQUIRE_OR_SKIP(vclprobe::PrepareApplication());
    EXPECT_EQ(Application->Title(), "vcl_shared_tests");
    Application->SetTitle("Monitor");
    EXPECT_EQ(Application->Title(), "Monitor");
    // The application object outlives this test, so the title is put back for those that follow.
    Application->SetTitle("vcl_shared_tests");
}

struct StopCase {
    const char* message;
    const char* shown;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << '"' << c.message << '"';
}

class FullStopTest : public ::testing::TestWithParam<StopCase> {};

// The full stop is 0x2E in ASCII: the slash (0x2F), digits and letters come after it and get one,
// while the hyphen (0x2D), the exclamation mark, the bracket and the space come before it and
// don't. The Cyrillic case would fail if its bytes were compared as negative char values.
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
    // The address differs between builds and runs, so only its form is checked: eight upper-case
    // hexadecimal digits. The message gains its full stop on the way.
    const std::regex form("Exception TICMPException in module pingmon at [0-9A-F]{8}\\.\n"
                          "Unable to register icmp\\.dll\\.");
    EXPECT_TRUE(std::regex_match(text, form)) << text;

    EXPECT_EQ(ErrorClassName(std::make_exception_ptr(std::runtime_error("x"))),
              "std::runtime_error");
    // Anything can be thrown, so a type outside the exception classes must be named too.
    EXPECT_EQ(ErrorClassName(std::make_exception_ptr(7)), "int");
    const String unknown = StartupErrorText(std::make_exception_ptr(7), "pingmon");
    // An int carries no message and gets a zero address; the empty message gets no full stop, so
    // the text ends at the line break.
    EXPECT_EQ(unknown, "Exception int in module pingmon at 00000000.\n");
}
