#include "ComCtrls.hpp"

#include <QTextCursor>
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
