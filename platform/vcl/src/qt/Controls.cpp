#include "Controls.hpp"

#include <algorithm>

#include "SysUtils.hpp"
#include "VclWidgets.h"

namespace {

Qt::FocusPolicy FocusPolicyOf(const TControl::Impl& impl) {
    if (impl.tabStop)
        return Qt::StrongFocus;
    return impl.clickFocus ? Qt::ClickFocus : Qt::NoFocus;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner)
    : TControl(AOwner, VclInternals::MakeImpl<QWidget>(false, ColorUse::Background)) {
    impl_->transparent = true; // a bare control paints nothing
    VclInternals::ApplyColors(*this);
}

TControl::TControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TComponent(AOwner), impl_(std::move(impl)) {
    impl_->widget->setFocusPolicy(FocusPolicyOf(*impl_));
    VclInternals::ApplyFont(*this);
}

void TControl::SetParent(TWinControl* AParent) {
    if (!SwitchParent(*this, AParent))
        return;
    QWidget& widget = *impl_->widget;
    if (AParent == nullptr) {
        widget.setParent(nullptr); // hidden: a control without a parent shows nowhere
        return;
    }
    Impl& parent = VclInternals::Of(*AParent);
    widget.setParent(parent.widget.get());
    if (impl_->windowed) {
        // Among the windowed controls of a parent the later lies in front.
        widget.raise();
    } else {
        // Controls without a window of their own lie behind the parent's windowed controls.
        if (!parent.tabList.empty())
            widget.stackUnder(VclInternals::Of(*parent.tabList.front()).widget.get());
        else
            widget.raise();
    }
    JoinParentLists(*this);
    VclInternals::ApplyFont(*this);
    VclInternals::ApplyColors(*this);
    VclInternals::ApplyBiDiMode(*this);
    if (impl_->visible)
        widget.show();
    VclInternals::RebuildTabChain(*this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    QWidget& widget = *impl_->widget;
    widget.move(ALeft, ATop);
    widget.resize(std::max(AWidth, 0), std::max(AHeight, 0));
    BoundsChanged();
}

int TControl::Left() const {
    return impl_->widget->x();
}
int TControl::Top() const {
    return impl_->widget->y();
}
int TControl::Width() const {
    return impl_->widget->width();
}
int TControl::Height() const {
    return impl_->widget->height();
}

void TControl::SetVisible(bool AVisible) {
    impl_->visible = AVisible;
    // A control without a parent has nowhere to show; a form is a window of its own.
    if (impl_->parent != nullptr || impl_->isForm)
        impl_->widget->setVisible(AVisible);
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl<QWidget>(true, ColorUse::Background)) {}

TWinControl::TWinControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TControl(AOwner, std::move(impl)) {}

void TWinControl::SetTabStop(bool ATabStop) {
    Impl& impl = VclInternals::Of(*this);
    impl.tabStop = ATabStop;
    impl.widget->setFocusPolicy(FocusPolicyOf(impl));
}

void TWinControl::SetFocus() {
    VclInternals::Of(*this).widget->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
    return VclInternals::Of(*this).widget->hasFocus();
}
