/*
 * Drives a rich edit window as a list of text lines. Reading and adding both start from one helper
 * that fetches the whole text with a lone CR between paragraphs, so that lengths in it also serve
 * as character positions in the box. No copy of the lines is kept: the window holds them, and each
 * call asks it afresh.
 */
#include "ComCtrls.hpp"

#include <richedit.h>

#include <vector>

#include "VclWin32.h"

namespace {

// The box's text as it keeps it: its paragraphs end with CR.
std::wstring TextOf(HWND window) {
    GETTEXTLENGTHEX lengthQuery{GTL_NUMCHARS | GTL_PRECISE, 1200};
    const auto length =
        SendMessageW(window, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthQuery), 0);
    if (length <= 0)
        return {};
    // One more for the closing null that EM_GETTEXTEX writes and cb has to cover; the returned
    // count leaves it out, so the last resize drops it.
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

// Split at CR, LF or both.
std::vector<String> VclInternals::RichEditLines(const TRichEdit& edit) {
    const std::wstring text = TextOf(HwndOf(edit));
    std::vector<String> lines;
    if (text.empty())
        return lines;
    std::size_t start = 0;
    // The extra pass at the end of the text closes the last line. For a, CR, LF, b the line "a"
    // ends at i = 1, the LF is skipped, and "b" ends at i = 4.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L'\r' || text[i] == L'\n') {
            lines.push_back(Narrow(text.data() + start, static_cast<int>(i - start)));
            if (i + 1 < text.size() && text[i] == L'\r' && text[i + 1] == L'\n')
                ++i;
            start = i + 1;
        }
    }
    // A closing line break leaves an empty piece that is no line. Just one is dropped: a, CR, CR
    // still gives "a" and an empty line.
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

void TStrings::Clear() {
    SetWindowTextW(HwndOf(owner_), L"");
}

void TStrings::Add(const String& S) {
    HWND window = HwndOf(owner_);
    const std::wstring text = TextOf(window);
    std::wstring added = Widen(S) + L'\r';
    if (!text.empty() && text.back() != L'\r' && text.back() != L'\n')
        added.insert(added.begin(), L'\r'); // the last line ends before the new one starts
    // At the end, in the box's default format, leaving the selection where it was.
    CHARRANGE selection{};
    SendMessageW(window, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    const auto end = static_cast<LONG>(text.size());
    // Both ends are equal because EM_REPLACESEL overwrites what is selected; an empty range
    // inserts and deletes nothing.
    CHARRANGE atEnd{end, end};
    SendMessageW(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&atEnd));
    SendMessageW(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    SendMessageW(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
}

TRichEdit::TRichEdit(TComponent* AOwner) : TWinControl(AOwner, MakePeer(ControlKind::RichEdit)) {
    ControlPeer& peer = VclInternals::Of(*this);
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
