// The rich edit over Qt: its wrapping and scroll bars, and the undo stack the program's lines
// leave (its lines themselves are the shared tests').
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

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

} // namespace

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
