// The rich edit's lines.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComCtrls.hpp"
#include "Forms.hpp"
#include "SysUtils.hpp"
#include "VclQt.h"

namespace {

// Checks how a rich edit's list of lines mirrors the text of the Qt widget behind it, and how that
// widget is set up. Each test gets a new form and edit from the fixture, changes the text through
// Lines() or directly in the QTextEdit, and reads the result back through Lines(). The table of
// cases runs through a single parameterised test; the tests after it cover bad indexes, wrapping
// and undo.
class RichEditTest : public ::testing::Test {
protected:
    RichEditTest() { edit->SetParent(form.get()); }

    // The cast is unchecked, so it holds only while the control's widget is a QTextEdit.
    QTextEdit& Widget() { return static_cast<QTextEdit&>(*QtWidgetOf(edit)); }

    std::vector<String> AllLines() {
        std::vector<String> lines;
        for (int i = 0; i < edit->Lines().Count(); ++i)
            lines.push_back(edit->Lines().Strings(i));
        return lines;
    }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    // The form passed as owner deletes the edit, hence the raw pointer. It must stay declared
    // after form, which its initialiser uses.
    TRichEdit* edit = new TRichEdit(form.get());
};

struct LinesCase {
    const char* what;
    // Gets both the control and its widget, so a case can change the text from the program's side
    // or from the user's.
    std::function<void(TRichEdit&, QTextEdit&)> act;
    std::vector<String> lines;
    // The whole text as Lines() gives it, with a break after every line, the last included.
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LinesCase; failures then show the case's name instead of raw bytes.
void PrintTo(const LinesCase& c, std::ostream* out) {
    *out << c.what;
}

class LinesTest : public RichEditTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(LinesTest, LinesAreTheTextSplitAtItsBreaks) {
    GetParam().act(*edit, Widget());
    EXPECT_EQ(AllLines(), GetParam().lines);
    EXPECT_EQ(edit->Lines().Count(), static_cast<int>(GetParam().lines.size()));
    EXPECT_EQ(edit->Lines().Text(), GetParam().text);
}

// The last argument makes each case's name part of its test's name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinesTest,
    ::testing::Values(LinesCase{"Empty", [](TRichEdit&, QTextEdit&) {}, {}, ""},
                      LinesCase{"AddOne",
                                [](TRichEdit& e, QTextEdit&) {
                                    e.Lines().Add("Место вывода результатов ");
                                },
                                {"Место вывода результатов "},
                                "Место вывода результатов \n"},
                      LinesCase{"AddTwo",
                                [](TRichEdit& e, QTextEdit&) {
                                    e.Lines().Add("1;12:0:5;127.0.0.1;0");
                                    // An empty string is a line too: two lines give two breaks,
                                    // the second directly after the first.
                                    e.Lines().Add("");
                                },
                                {"1;12:0:5;127.0.0.1;0", ""},
                                "1;12:0:5;127.0.0.1;0\n\n"},
                      LinesCase{"ClearThenAdd",
                                [](TRichEdit& e, QTextEdit&) {
                                    e.Lines().Add("old");
                                    e.Lines().Clear();
                                    e.Lines().Add("new");
                                },
                                {"new"},
                                "new\n"},
                      LinesCase{"TypedWithoutFinalBreak",
                                [](TRichEdit&, QTextEdit& w) { w.setPlainText("a\nb"); },
                                {"a", "b"},
                                "a\nb\n"},
                      LinesCase{"AddAfterTextWithoutFinalBreak",
                                [](TRichEdit& e, QTextEdit& w) {
                                    w.setPlainText("a");
                                    // The open line "a" has to be ended first, or the result would
                                    // be the single line "ab".
                                    e.Lines().Add("b");
                                },
                                {"a", "b"},
                                "a\nb\n"},
                      LinesCase{"EmptyLinesInside",
                                [](TRichEdit&, QTextEdit& w) { w.setPlainText("\n\nx\n"); },
                                {"", "", "x"},
                                "\n\nx\n"}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return info.param.what; });

} // namespace

TEST_F(RichEditTest, ALineOutsideTheListRaises) {
    edit->Lines().Add("only");
    // With one line only index 0 is valid, so 1 is the nearest index past the end and -1 the
    // nearest before the start.
    EXPECT_THROW(edit->Lines().Strings(1), Exception);
    EXPECT_THROW(edit->Lines().Strings(-1), Exception);
    try {
        edit->Lines().Strings(5);
    } catch (const Exception& error) {
        // The message names the index asked for, not the count.
        EXPECT_EQ(error.Message(), "List index out of bounds (5)");
    }
}

TEST_F(RichEditTest, WrapsAtItsWidthWithAVerticalScrollBarOnlyWhenNeeded) {
    EXPECT_EQ(Widget().lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(Widget().verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(Widget().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(Widget().tabChangesFocus());
    EXPECT_FALSE(Widget().isReadOnly());
}

// The program's lines leave nothing to undo, however many ticks add them (the undo stack would
// otherwise grow with every line), and what the user types can still be undone.
TEST_F(RichEditTest, TheProgramsLinesLeaveNothingToUndo) {
    for (int tick = 0; tick < 50; ++tick) {
        edit->Lines().Clear();
        edit->Lines().Add(IntToStr(tick) + ";12:0:5;127.0.0.1;0");
    }
    QTextDocument& document = *Widget().document();
    EXPECT_EQ(document.availableUndoSteps(), 0);
    // Switching undo off would also give zero steps, so this rules that out.
    EXPECT_TRUE(document.isUndoRedoEnabled());
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText("typed");
    document.undo();
    // The last tick is 49. Had the typing stayed, or the program's line been undone with it, the
    // list would differ.
    EXPECT_EQ(AllLines(), std::vector<String>{"49;12:0:5;127.0.0.1;0"});
}
