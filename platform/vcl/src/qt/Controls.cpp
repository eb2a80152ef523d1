/*
 * Backs each control with a QWidget held in its peer. Position, size and focus are read straight
 * from that widget, so no second copy can fall out of step, while tab stop and click focus live in
 * the peer and are turned into a Qt focus policy. The public constructors make a peer and delegate
 * to the protected ones, which apply that policy and the font.
 */
#include "Controls.hpp"

#include <algorithm>

#include "VclWidgets.h"

namespace {

// A tab stop also takes focus by click, so clickFocus matters only once tabStop is off: a rich
// edit taken out of the tab order can still be clicked into.
Qt::FocusPolicy FocusPolicyOf(const ControlPeer& peer) {
    if (peer.tabStop)
        return Qt::StrongFocus;
    return peer.clickFocus ? Qt::ClickFocus : Qt::NoFocus;
}

} // namespace

void VclInternals::PlaceWindow(TControl& control) {
    QWidget& widget = WidgetOf(control);
    const TWinControl* parent = control.Parent();
    if (parent == nullptr) {
        widget.setParent(nullptr); // hidden
        return;
    }
    // Qt hides a widget whose parent is set, so it has to be shown again afterwards.
    widget.setParent(&WidgetOf(*parent));
    const TControl::Impl& parentState = State(*parent);
    if (State(control).windowed) {
        // Among the windowed controls of a parent the later lies in front.
        widget.raise();
    } else if (!parentState.tabList.empty()) {
        // Controls without a window of their own lie behind the parent's windowed controls.
        widget.stackUnder(&WidgetOf(*parentState.tabList.front()));
    } else {
        widget.raise();
    }
}

void VclInternals::ShowTabStop(TWinControl& control) {
    WidgetOf(control).setFocusPolicy(FocusPolicyOf(Of(control)));
}

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner)
    : TControl(AOwner, MakePeer<QWidget>(false, ColorUse::Background)) {
    // The peer exists only after the delegated constructor, which applies no colours, so they are
    // applied here once the flag is set.
    impl_->transparent = true; // a bare control paints nothing
    VclInternals::ApplyColors(*this);
}

TControl::TControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TComponent(AOwner), impl_(std::move(impl)) {
    // This runs before a derived constructor's body, so settings changed there must be applied
    // again.
    WidgetOf(*this).setFocusPolicy(FocusPolicyOf(VclInternals::Of(*this)));
    VclInternals::ApplyFont(*this);
}

void VclInternals::PlaceControl(TControl& control, int left, int top, int width, int height) {
    QWidget& widget = WidgetOf(control);
    widget.move(left, top);
    widget.resize(width, height);
}

int TControl::Left() const {
    return WidgetOf(*this).x();
}
int TControl::Top() const {
    return WidgetOf(*this).y();
}
// Qt leaves a window's frame out of width() and height(), which lets TForm return them as its
// client size.
int TControl::Width() const {
    return WidgetOf(*this).width();
}
int TControl::Height() const {
    return WidgetOf(*this).height();
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner)
    : TWinControl(AOwner, MakePeer<QWidget>(true, ColorUse::Background)) {}

TWinControl::TWinControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TControl(AOwner, std::move(impl)) {}

void TWinControl::SetFocus() {
    WidgetOf(*this).setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
    return WidgetOf(*this).hasFocus();
}
