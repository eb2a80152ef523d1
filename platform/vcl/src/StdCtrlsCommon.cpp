// What the standard controls do the same on every platform: their settings; sizing and
// showing are each platform's.
#include "StdCtrls.hpp"

#include "VclPlatform.h"

void TLabel::SetAutoSize(bool AAutoSize) {
    autoSize_ = AAutoSize;
    AdjustSize();
}

bool TLabel::AutoSize() const {
    return autoSize_;
}

void TLabel::SetTransparent(bool ATransparent) {
    VclInternals::Of(*this).transparent = ATransparent;
    VclInternals::ApplyColors(*this);
}

bool TLabel::Transparent() const {
    return VclInternals::Of(*this).transparent;
}

void TLabel::FontChanged() {
    AdjustSize();
}

void TLabel::BoundsChanged() {
    AdjustSize();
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

bool TButton::Default() const {
    return default_;
}

void TButton::SetCancel(bool ACancel) {
    cancel_ = ACancel;
}

bool TButton::Cancel() const {
    return cancel_;
}

TButton* VclInternals::FindButton(const TWinControl& container, bool defaultButton) {
    for (int i = 0; i < container.ControlCount(); ++i) {
        TControl* control = container.Controls(i);
        if (!control->Visible() || !WindowEnabled(*control))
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
