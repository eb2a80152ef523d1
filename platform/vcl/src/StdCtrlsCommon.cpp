// What the standard controls do the same on every back end: their settings and texts, and the
// buttons Enter and Esc press; sizing is each back end's.
#include "StdCtrls.hpp"

#include "Backend.h"
#include "ComCtrls.hpp"
#include "Forms.hpp"

void TLabel::SetCaption(const String& ACaption) {
    VclInternals::SetControlText(*this, ACaption);
    AdjustSize();
}

String TLabel::Caption() const {
    return VclInternals::ControlText(*this);
}

void TLabel::SetAutoSize(bool AAutoSize) {
    autoSize_ = AAutoSize;
    AdjustSize();
}

bool TLabel::AutoSize() const {
    return autoSize_;
}

void TLabel::SetTransparent(bool ATransparent) {
    VclInternals::State(*this).transparent = ATransparent;
    VclInternals::ApplyColors(*this);
}

void TLabel::FontChanged() {
    AdjustSize();
}

void TLabel::BoundsChanged() {
    AdjustSize();
}

// Both colour fields are set before ApplyColors, which works from this state; with parentColor
// off, the edit keeps clWindow rather than its parent's colour.
void VclInternals::SetUpNewEdit(TEdit& edit) {
    TControl::Impl& state = State(edit);
    state.color = clWindow;
    state.parentColor = false;
    edit.SetTabStop(true);
    ApplyColors(edit);
    edit.AdjustHeight();
}

void TEdit::SetText(const String& AText) {
    VclInternals::SetControlText(*this, AText);
}

String TEdit::Text() const {
    return VclInternals::ControlText(*this);
}

void TEdit::SetAutoSize(bool AAutoSize) {
    autoSize_ = AAutoSize;
    AdjustHeight();
}

bool TEdit::AutoSize() const {
    return autoSize_;
}

void TEdit::FontChanged() {
    AdjustHeight();
}

void TEdit::BoundsChanged() {
    AdjustHeight();
}

void TButton::SetCaption(const String& ACaption) {
    VclInternals::SetControlText(*this, ACaption);
}

String TButton::Caption() const {
    return VclInternals::ControlText(*this);
}

bool TButton::Default() const {
    return default_;
}

void TButton::SetCancel(bool ACancel) {
    cancel_ = ACancel;
}

bool TButton::Cancel() const {
    return cancel_;
}

// Searches depth first in the order of Controls(), so the first match wins when several buttons
// carry the flag, and a button on an earlier panel comes before one placed later on the form
// itself. Null means no visible match.
TButton* VclInternals::FindButton(const TWinControl& container, bool defaultButton) {
    for (int i = 0; i < container.ControlCount(); ++i) {
        TControl* control = container.Controls(i);
        // A hidden container is skipped with everything on it, so a key cannot press a button the
        // user does not see.
        if (!control->Visible())
            continue;
        if (auto* button = dynamic_cast<TButton*>(control)) {
            if (defaultButton ? button->Default() : button->Cancel())
                return button;
        } else if (auto* inner = dynamic_cast<TWinControl*>(control)) {
            if (TButton* found = FindButton(*inner, defaultButton))
                return found;
        }
    }
    return nullptr;
}

namespace {

// Null when nothing in the tab sequence has the focus; the caller's casts then give null too.
TWinControl* FocusedControl(const TForm& form) {
    for (TWinControl* control : VclInternals::TabSequence(form))
        if (control->Focused())
            return control;
    return nullptr;
}

} // namespace

bool VclInternals::DialogKeyPressed(TForm& form, bool enter) {
    TWinControl* focused = FocusedControl(form);
    if (enter) {
        // A focused button takes Enter ahead of the default one: with two buttons, Enter presses
        // the focused one even if the other has Default set.
        if (auto* button = dynamic_cast<TButton*>(focused)) {
            PressButton(*button);
            return true;
        }
        // Enter starts a line in a rich edit, so no default button is sought. Esc skips this test
        // and can still press the Cancel button.
        if (dynamic_cast<TRichEdit*>(focused) != nullptr)
            return false;
    }
    if (TButton* button = FindButton(form, enter)) {
        PressButton(*button);
        return true;
    }
    // With no button to press, the key counts as handled only while an edit has the focus.
    return dynamic_cast<TEdit*>(focused) != nullptr;
}
