#include "ComCtrls.hpp"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "VclWidgets.h"

namespace {

QTextEdit& TextEditOf(const TControl& control) {
    return static_cast<QTextEdit&>(WidgetOf(control));
}

} // namespace

// The document keeps its breaks as separators; its plain text has '\n' for each.
String VclInternals::RichEditText(const TRichEdit& edit) {
    return FromQString(TextEditOf(edit).toPlainText());
}

namespace {

// Changes the program makes leave nothing to undo: an undo stack that grew with every line of
// every tick would never be emptied. Switching undo off empties the stack; what the user types
// afterwards can be undone again.
class ProgramEdit {
public:
    explicit ProgramEdit(QTextDocument& document) : document_(document) {
        document_.setUndoRedoEnabled(false);
    }
    ~ProgramEdit() { document_.setUndoRedoEnabled(true); }
    ProgramEdit(const ProgramEdit&) = delete;
    ProgramEdit& operator=(const ProgramEdit&) = delete;

private:
    QTextDocument& document_;
};

} // namespace

// The text is removed from the document rather than the document made anew (QTextEdit::clear),
// which would build its frames again and lay the whole of it out once more.
void VclInternals::ClearRichEdit(TRichEdit& rich) {
    QTextDocument& document = *TextEditOf(rich).document();
    const ProgramEdit edit(document);
    if (document.isEmpty())
        return;
    // In one edit block the cursor's moves lay nothing out: the old text is not shaped again
    // only to find where the selection ends on screen.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

void VclInternals::AppendRichEditLine(TRichEdit& rich, const String& line, bool endLastLine) {
    QTextDocument& document = *TextEditOf(rich).document();
    const ProgramEdit edit(document);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    QString text = ToQString(line) + QLatin1Char('\n');
    if (endLastLine)
        text.prepend(QLatin1Char('\n'));
    cursor.insertText(text, QTextCharFormat());
    cursor.endEditBlock();
}

TRichEdit::TRichEdit(TComponent* AOwner)
    : TWinControl(AOwner, MakePeer<QTextEdit>(true, ColorUse::Base)) {
    ControlPeer& peer = VclInternals::Of(*this);
    peer.color = clWindow;
    peer.parentColor = false;
    peer.clickFocus = true;
    SetTabStop(true);
    QTextEdit& edit = TextEditOf(*this);
    edit.setAcceptRichText(true);
    edit.setTabChangesFocus(true); // Tab moves on; Enter starts a line
    edit.setLineWrapMode(QTextEdit::WidgetWidth);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VclInternals::ApplyColors(*this);
}
