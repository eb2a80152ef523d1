#include "ComCtrls.hpp"

#include <QTextCursor>
#include <QTextEdit>

#include "SysUtils.hpp"
#include "VclWidgets.h"

namespace {

QTextEdit& TextEditOf(const TControl& control) {
    return static_cast<QTextEdit&>(*VclInternals::Of(control).widget);
}

// The text's lines: split at its breaks, without the empty line after a final break.
QStringList LinesOf(const QTextEdit& edit) {
    const QString text = edit.toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

} // namespace

void TStrings::Clear() {
    TextEditOf(owner_).clear();
}

void TStrings::Add(const String& S) {
    QTextEdit& edit = TextEditOf(owner_);
    QTextCursor cursor(edit.document());
    cursor.movePosition(QTextCursor::End);
    QString text = ToQString(S) + QLatin1Char('\n');
    if (!edit.document()->isEmpty() && !edit.toPlainText().endsWith(QLatin1Char('\n')))
        text.prepend(QLatin1Char('\n')); // the last line ends before the new one starts
    cursor.insertText(text, QTextCharFormat());
}

int TStrings::Count() const {
    return static_cast<int>(LinesOf(TextEditOf(owner_)).size());
}

String TStrings::Strings(int Index) const {
    const QStringList lines = LinesOf(TextEditOf(owner_));
    if (Index < 0 || Index >= lines.size())
        throw Exception(Format("List index out of bounds (%d)", Index));
    return FromQString(lines.at(Index));
}

String TStrings::Text() const {
    String text;
    for (const QString& line : LinesOf(TextEditOf(owner_)))
        text += FromQString(line) + "\n";
    return text;
}

TRichEdit::TRichEdit(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl<QTextEdit>(true, ColorUse::Base)) {
    Impl& impl = VclInternals::Of(*this);
    impl.color = clWindow;
    impl.parentColor = false;
    impl.clickFocus = true;
    SetTabStop(true);
    QTextEdit& edit = TextEditOf(*this);
    edit.setAcceptRichText(true);
    edit.setTabChangesFocus(true); // Tab moves on; Enter starts a line
    edit.setLineWrapMode(QTextEdit::WidgetWidth);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VclInternals::ApplyColors(*this);
}
