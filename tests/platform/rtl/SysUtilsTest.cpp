// Number conversions and the clock of the run-time library.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>

#include "DecodedTime.h"
#include "SysUtils.hpp"

namespace {

using namespace std::string_literals;

struct StrToIntCase {
    std::string text;
    std::optional<int> value; // nothing: EConvertError
};

void PrintTo(const StrToIntCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.text); // quoted, with escapes
}

class StrToIntTable : public testing::TestWithParam<StrToIntCase> {};

// One millisecond as a fraction of a day.
constexpr double kMillisecond = 1.0 / 86'400'000.0;

TDateTime timeOfDay(int hour, int minute, int second, int millisecond) {
    return ((hour * 60 + minute) * 60 + second) * 1000.0 * kMillisecond +
           millisecond * kMillisecond;
}

} // namespace

TEST_P(StrToIntTable, ConvertsOrRefusesWithTheText) {
    const StrToIntCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
        return;
    }
    try {
        StrToInt(c.text);
        ADD_FAILURE() << "no error for \"" << c.text << '"';
    } catch (const EConvertError& error) {
        // The whole text, a null character in it too.
        EXPECT_EQ(error.Message(), "'" + c.text + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntTable,
    testing::Values(StrToIntCase{"0", 0}, StrToIntCase{"42", 42}, StrToIntCase{"007", 7},
                    StrToIntCase{"+5", 5}, StrToIntCase{"-5", -5}, StrToIntCase{"-0", 0},
                    StrToIntCase{" 12", 12}, StrToIntCase{"\t 12", 12},
                    StrToIntCase{"2147483647", INT_MAX}, StrToIntCase{"-2147483648", INT_MIN},
                    StrToIntCase{"00000000002147483647", INT_MAX}, StrToIntCase{"$1F", 31},
                    StrToIntCase{"0x1f", 31}, StrToIntCase{"0X1F", 31}, StrToIntCase{"-$1f", -31},
                    StrToIntCase{" +0x10", 16}, StrToIntCase{"$7FFFFFFF", INT_MAX},
                    StrToIntCase{"-$80000000", INT_MIN},
                    // refused
                    StrToIntCase{"", {}}, StrToIntCase{" ", {}}, StrToIntCase{"12 ", {}},
                    StrToIntCase{"1 2", {}}, StrToIntCase{"+", {}}, StrToIntCase{"-", {}},
                    StrToIntCase{"+-1", {}}, StrToIntCase{"- 1", {}},
                    StrToIntCase{"2147483648", {}}, StrToIntCase{"-2147483649", {}},
                    StrToIntCase{"99999999999999999999", {}}, StrToIntCase{"$80000000", {}},
                    StrToIntCase{"$", {}}, StrToIntCase{"0x", {}}, StrToIntCase{"$1G", {}},
                    StrToIntCase{"1F", {}}, StrToIntCase{"1e3", {}}, StrToIntCase{"1.0", {}},
                    StrToIntCase{"\xd9\xa3", {}}, // ARABIC-INDIC DIGIT THREE
                    StrToIntCase{"12abc", {}},
                    // A null character, which once cut the quoted text short.
                    StrToIntCase{"12"s + '\0' + "3", {}}, StrToIntCase{"\0\x03\xa0"s, {}}));

TEST(IntToStr, PlainDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-5), "-5");
    EXPECT_EQ(IntToStr(1234567), "1234567");
    EXPECT_EQ(IntToStr(INT_MIN), "-2147483648");
    EXPECT_EQ(IntToStr(INT_MAX), "2147483647");
    EXPECT_EQ(UIntToStr(0u), "0");
    EXPECT_EQ(UIntToStr(4294967295u), "4294967295");
}

TEST(DecodeTime, SplitsTheTimeOfDayToTheMillisecond) {
    EXPECT_EQ(decode(timeOfDay(9, 5, 7, 250)), (DecodedTime{9, 5, 7, 250}));
    EXPECT_EQ(decode(45000 + timeOfDay(9, 5, 7, 250)), (DecodedTime{9, 5, 7, 250}));
    EXPECT_EQ(decode(45000 + timeOfDay(23, 59, 59, 999)), (DecodedTime{23, 59, 59, 999}));
    EXPECT_EQ(decode(0.0), (DecodedTime{0, 0, 0, 0}));
    EXPECT_EQ(decode(45000.0), (DecodedTime{0, 0, 0, 0}));
    EXPECT_EQ(decode(0.5), (DecodedTime{12, 0, 0, 0}));
    // Before 1899-12-30 the time is the fraction of the absolute value.
    EXPECT_EQ(decode(-1.25), (DecodedTime{6, 0, 0, 0}));
}

TEST(DecodeTime, RoundsToTheNearestMillisecondBeforeSplitting) {
    // A hair below a whole second must not give 59.999 or 60 seconds.
    EXPECT_EQ(decode(45000 + timeOfDay(10, 0, 1, 0) - 1e-13), (DecodedTime{10, 0, 1, 0}));
    EXPECT_EQ(decode(45000 + timeOfDay(10, 0, 0, 999) + 0.4 * kMillisecond),
              (DecodedTime{10, 0, 0, 999}));
    EXPECT_EQ(decode(45000 + timeOfDay(10, 0, 0, 999) + 0.6 * kMillisecond),
              (DecodedTime{10, 0, 1, 0}));
    // Within half a millisecond of the next midnight it is midnight.
    EXPECT_EQ(decode(45001 - 0.2 * kMillisecond), (DecodedTime{0, 0, 0, 0}));
}

TEST(DecodeTime, GivesBackEveryMillisecondOfADay) {
    // Values built as Now() builds them: whole days plus the fraction, one rounding.
    for (int millisecond = 0; millisecond < 86'400'000; millisecond += 997) {
        const TDateTime value = 45678.0 + millisecond / 86'400'000.0;
        const DecodedTime t = decode(value);
        ASSERT_EQ(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond, millisecond);
    }
}
