/*
 * Keeps a rich edit's text in the system control itself, which is read, cleared and extended by
 * messages to its window. Strings are converted between the library's form and UTF-16 on the way.
 * Reading and appending both count a paragraph end as one character, so lengths serve as positions
 * too.
 */
#include "ComCtrls.hpp"

#include <richedit.h>

#include "VclWin32.h"

namespace {

// The box's text as it keeps it: its paragraphs end with CR.
std::wstring TextOf(HWND window) {
    GETTEXTLENGTHEX lengthQuery{GTL_NUMCHARS | GTL_PRECISE, 1200};
    const auto length =
        SendMessageW(window, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthQuery), 0);
    if (length <= 0)
        return {};
    // One element more than the text, as the control also writes a terminating null: 5 characters
    // need 6 elements, 12 bytes in cb, and the resize below drops the null again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GETTEXTEX query{};
    query.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    query.flags = GT_DEFAULT;
    query.codepage = 1200; // UTF-16
    const auto copied = SendMessageW(window, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&query),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
    return text;
}

} // namespace

String VclInternals::RichEditText(const TRichEdit& edit) {
    return Narrow(TextOf(HwndOf(edit)));
}

void VclInternals::ClearRichEdit(TRichEdit& edit) {
    SetWindowTextW(HwndOf(edit), L"");
}

// The box ends its paragraphs with CR.
void VclInternals::AppendRichEditLine(TRichEdit& edit, const String& line, bool endLastLine) {
    HWND window = HwndOf(edit);
    std::wstring added = Widen(line) + L'\r';
    // With "b" added after an unfinished "a", the box holds "a", CR, "b", CR; without this CR the
    // two would join as "ab".
    if (endLastLine)
        added.insert(added.begin(), L'\r');
    CHARRANGE selection{};
    SendMessageW(window, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    GETTEXTLENGTHEX lengthQuery{GTL_NUMCHARS | GTL_PRECISE, 1200};
    const auto end = static_cast<LONG>(
        SendMessageW(window, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthQuery), 0));
    CHARRANGE atEnd{end, end};
    SendMessageW(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&atEnd));
    SendMessageW(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    // The text went in behind the saved range, so its positions still hold and the user's
    // selection survives the append.
    SendMessageW(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
}

TRichEdit::TRichEdit(TComponent* AOwner) : TWinControl(AOwner, MakePeer(ControlKind::RichEdit)) {
    ControlPeer& peer = VclInternals::Of(*this);
    // Set straight in the state; ApplyColors below brings them to the window.
    peer.color = clWindow;
    peer.parentColor = false;
    SetTabStop(true);
    HWND window = peer.window.Get();
    SendMessageW(window, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    // Rich text, wrapped at the box's width.
    SendMessageW(window, EM_SETTEXTMODE, TM_RICHTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE, 0);
    SendMessageW(window, EM_SETTARGETDEVICE, 0, 0);
    VclInternals::ApplyColors(*this);
    VclInternals::ApplyFont(*this);
}
