// What the rich edit's lines do the same on every back end: its text split into lines, and
// a line added after text that ends inside a line ending that line first. Each back end keeps
// the text in its own control.
#include "ComCtrls.hpp"

#include "Backend.h"
#include "SysUtils.hpp"

namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

// Split at CR, LF or CR LF, without the empty line after a final break.
std::vector<String> SplitLines(const String& text) {
    std::vector<String> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsBreak(text[i]))
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace

int TStrings::Count() const {
    return static_cast<int>(SplitLines(VclInternals::RichEditText(owner_)).size());
}

String TStrings::Strings(int Index) const {
    const std::vector<String> lines = SplitLines(VclInternals::RichEditText(owner_));
    if (Index < 0 || Index >= static_cast<int>(lines.size()))
        throw Exception(Format("List index out of bounds (%d)", Index));
    return lines[static_cast<std::size_t>(Index)];
}

String TStrings::Text() const {
    String text;
    for (const String& line : SplitLines(VclInternals::RichEditText(owner_)))
        text += line + "\n";
    return text;
}

void TStrings::Clear() {
    VclInternals::ClearRichEdit(owner_);
}

void TStrings::Add(const String& S) {
    const String text = VclInternals::RichEditText(owner_);
    VclInternals::AppendRichEditLine(owner_, S, !text.empty() && !IsBreak(text.back()));
}
