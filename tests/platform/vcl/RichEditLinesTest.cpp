// The rich edit's lines: the text split at its breaks, whether the library added the lines or
// the user typed them.
#include <gtest/gtest.h>

#include "ComCtrls.hpp"
#include "SysUtils.hpp"
#include "VclTestFixture.h"

namespace {

using RichEditLinesTest = VclTest;

// Covers the whole life of the list: empty, one line, cleared, then three lines with an empty one
// between. A cleared list has to start again at index 0, which the second round of adds relies on.
TEST_F(RichEditLinesTest, AddedLinesCountReadAndClear) {
    auto* pane = Place<TRichEdit>();
    pane->SetBounds(8, 120, 473, 185);
    TStrings& lines = pane->Lines();
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(lines.Text(), "");
    lines.Add("Место вывода результатов ");
    ASSERT_EQ(lines.Count(), 1);
    // The trailing space belongs to the line and has to come back unchanged.
    EXPECT_EQ(lines.Strings(0), "Место вывода результатов ");
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
    lines.Add("1;9:5:7;127.0.0.1;20");
    lines.Add("");
    lines.Add("2;9:5:8;127.0.0.1;21");
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Strings(1), "");
    // Text ends each line with a break, the last one included, so the empty middle line shows up
    // as two breaks in a row.
    EXPECT_EQ(lines.Text(), "1;9:5:7;127.0.0.1;20\n\n2;9:5:8;127.0.0.1;21\n");
}

TEST_F(RichEditLinesTest, ALineOutsideTheListRaisesWithItsIndex) {
    auto* pane = Place<TRichEdit>();
    pane->Lines().Add("one");
    // With one line in the list, 1 is the first index past the end and -1 the first below the
    // start; both must be refused with the same message.
    for (const int index : {1, -1}) {
        try {
            pane->Lines().Strings(index);
            ADD_FAILURE() << "no error for line " << index;
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

struct TypedCase {
    const char* name;
    const char* typed;
    std::vector<std::string> lines; // before "next" was added
    std::string text;               // Lines().Text() before
};

void PrintTo(const TypedCase& c, std::ostream* out) {
    *out << c.name;
}

class TypedLinesTest : public VclTest, public ::testing::WithParamInterface<TypedCase> {};

std::vector<std::string> LinesOf(const TStrings& lines) {
    std::vector<std::string> shown;
    for (int i = 0; i < lines.Count(); ++i)
        shown.push_back(lines.Strings(i));
    return shown;
}

// Text the user typed is split at its breaks: empty lines count, the empty line after a final
// break does not, and a last line without a break still counts, ended before an added line.
TEST_P(TypedLinesTest, TypedTextCountsAsLinesBeforeAnAddedOne) {
    auto* pane = Place<TRichEdit>();
    vclprobe::TypeText(*pane, GetParam().typed);
    EXPECT_EQ(LinesOf(pane->Lines()), GetParam().lines);
    EXPECT_EQ(pane->Lines().Text(), GetParam().text);
    pane->Lines().Add("next");
    std::vector<std::string> withNext = GetParam().lines;
    withNext.push_back("next");
    EXPECT_EQ(LinesOf(pane->Lines()), withNext);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, TypedLinesTest,
    ::testing::Values(TypedCase{"Nothing", "", {}, ""},
                      TypedCase{"OneLine", "typed", {"typed"}, "typed\n"},
                      TypedCase{"TwoLines", "a\nb", {"a", "b"}, "a\nb\n"},
                      TypedCase{"EmptyLinesFirst", "\n\nx", {"", "", "x"}, "\n\nx\n"},
                      TypedCase{"EndsWithABreak", "a\n\nx\n", {"a", "", "x"}, "a\n\nx\n"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

} // namespace
