// What the rich edit's lines do the same on every back end: reading them; changing them is
// each back end's.
#include "ComCtrls.hpp"

#include "Backend.h"
#include "SysUtils.hpp"

int TStrings::Count() const {
    return static_cast<int>(VclInternals::RichEditLines(owner_).size());
}

String TStrings::Strings(int Index) const {
    const std::vector<String> lines = VclInternals::RichEditLines(owner_);
    if (Index < 0 || Index >= static_cast<int>(lines.size()))
        throw Exception(Format("List index out of bounds (%d)", Index));
    return lines[static_cast<std::size_t>(Index)];
}

String TStrings::Text() const {
    String text;
    for (const String& line : VclInternals::RichEditLines(owner_))
        text += line + "\n";
    return text;
}
