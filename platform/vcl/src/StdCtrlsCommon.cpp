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
