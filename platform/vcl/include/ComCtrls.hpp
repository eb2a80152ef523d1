// The common controls: the rich-text edit box and its lines.
#pragma once

#include "Controls.hpp"

class TRichEdit;

// The lines of a rich edit's text: the text split at its line breaks, where an empty last
// line after a final break does not count. Text() is every line followed by "\n".
class TStrings {
public:
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    void Clear();
    // Appends the line, followed by a line break.
    void Add(const String& S);
    int Count() const;
    // Raises Exception("List index out of bounds (N)") outside 0 .. Count() - 1.
    String Strings(int Index) const;
    String Text() const;

private:
    friend class TRichEdit;
    explicit TStrings(TRichEdit& owner) : owner_(owner) {}
    TRichEdit& owner_;
};

// An editable multi-line box: it wraps lines at its width, shows a vertical scroll bar only
// when the text is taller than the box, starts a new line on Enter and leaves Tab to move
// the focus on.
class TRichEdit : public TWinControl {
public:
    explicit TRichEdit(TComponent* AOwner);

    TStrings& Lines() { return lines_; }
    const TStrings& Lines() const { return lines_; }

private:
    TStrings lines_{*this};
};
