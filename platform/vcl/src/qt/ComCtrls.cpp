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

std::vector<String> VclInternals::RichEditLines(const TRichEdit& edit) {
    const QString text = TextEditOf(edit).toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.back().isEmpty())
        lines.pop_back();
    std::vector<String> converted;
    converted.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines)
        converted.push_back(FromQString(line));
    return converted;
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

// Whether the text ends with a line break (the last block is empty, or ends with a soft break).
// The document holds its breaks as separators, never as '\n'.
bool EndsWithBreak(const QTextDocument& document) {
    const int count = document.characterCount(); // the text and the final block's end
    if (count < 2)
        return false;
    const QChar last = document.characterAt(count - 2);
    return last == QChar::ParagraphSeparator || last == QChar::LineSeparator;
}

} // namespace

// The text is removed from the document rather than the document made anew (QTextEdit::clear),
// which would build its frames again and lay the whole of it out once more.
void TStrings::Clear() {
    QTextDocument& document = *TextEditOf(owner_).document();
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

void TStrings::Add(const String& S) {
    QTextDocument& document = *TextEditOf(owner_).document();
    const ProgramEdit edit(document);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    QString text = ToQString(S) + QLatin1Char('\n');
    if (!document.isEmpty() && !EndsWithBreak(document))
        text.prepend(QLatin1Char('\n')); // the last line ends before the new one starts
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
