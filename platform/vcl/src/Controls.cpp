/*
 * Keeps the tree of controls and mirrors it onto Qt widgets. A control's Impl holds its widget,
 * its parent and its own settings; a windowed control's Impl also uses the lists children (in
 * order of placement) and tabList (in tab order). SetParent is the hub: it moves a control between
 * those lists, re-parents the widget and applies font, colours and reading direction anew.
 * Inherited settings are not copied down but looked up through the parents on reading. A windowed
 * control destroys the controls on it before itself, and each takes itself off its parent's lists.
 */
#include "Controls.hpp"

#include <algorithm>

#include "SysUtils.hpp"
#include "VclWidgets.h"

namespace {

// Climbs from the control towards the root, starting with the control itself, so it is true when
// both are the same. The climb ends because SetParent refuses cycles.
bool IsSelfOrInside(const TControl* control, const TControl* container) {
    for (const TControl* c = control; c != nullptr; c = c->Parent())
        if (c == container)
            return true;
    return false;
}

// Compared as addresses: the item may be in the middle of its destruction.
template <class T>
void Erase(std::vector<T*>& list, const void* item) {
    list.erase(
        std::remove_if(list.begin(), list.end(),
                       [item](const T* entry) { return static_cast<const void*>(entry) == item; }),
        list.end());
}

int TabOrderIn(const std::vector<TWinControl*>& list, const TControl* control) {
    const auto found = std::find(list.begin(), list.end(), control);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

// Qt::StrongFocus accepts focus by Tab and by click, so a tab stop can be clicked into whatever
// clickFocus says.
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

// Takes ownership of an impl whose widget the caller has chosen. Colours are not applied here: the
// bare control does it after setting transparent, and SetParent does it for any control given a
// parent.
TControl::TControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TComponent(AOwner), impl_(std::move(impl)) {
    impl_->widget->setFocusPolicy(FocusPolicyOf(*impl_));
    VclInternals::ApplyFont(*this);
}

// Leaving children matters most: a parent destroyed later would otherwise delete this control a
// second time.
TControl::~TControl() {
    if (impl_->parent != nullptr) {
        Impl& parent = VclInternals::Of(*impl_->parent);
        Erase(parent.children, this);
        Erase(parent.tabList, this);
    }
    // The widget goes with impl_; the controls on it are gone already (~TWinControl), so it
    // takes no other control's widget with it.
}

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == impl_->parent)
        return;
    // Checked before anything changes, so a refused parent leaves the control where it was.
    if (AParent != nullptr && IsSelfOrInside(AParent, this))
        throw Exception("A control cannot be placed on itself or on a control inside it");
    if (impl_->parent != nullptr) {
        Impl& old = VclInternals::Of(*impl_->parent);
        Erase(old.children, this);
        Erase(old.tabList, this);
    }
    // Has to be set before SetTabOrder and the Apply calls below: without a parent SetTabOrder
    // would only store the number again, and Font() would give the control's own font.
    impl_->parent = AParent;
    QWidget& widget = *impl_->widget;
    if (AParent == nullptr) {
        widget.setParent(nullptr); // hidden: a control without a parent shows nowhere
        return;
    }
    Impl& parent = VclInternals::Of(*AParent);
    widget.setParent(parent.widget.get());
    parent.children.push_back(this);
    if (impl_->windowed) {
        // Among the windowed controls of a parent the later lies in front.
        widget.raise();
        // The cast is unchecked, so windowed may be true only for objects that really are a
        // TWinControl.
        auto* self = static_cast<TWinControl*>(this);
        parent.tabList.push_back(self);
        const int wanted = impl_->pendingTabOrder;
        // Used up by the first parent; on a later move the control goes to the end of the tab
        // order.
        impl_->pendingTabOrder = -1;
        if (wanted >= 0)
            self->SetTabOrder(wanted);
    } else {
        // Controls without a window of their own lie behind the parent's windowed controls.
        if (!parent.tabList.empty())
            widget.stackUnder(VclInternals::Of(*parent.tabList.front()).widget.get());
        else
            widget.raise();
    }
    VclInternals::ApplyFont(*this);
    VclInternals::ApplyColors(*this);
    VclInternals::ApplyBiDiMode(*this);
    // Qt hides a widget whose parent changes, so a visible control has to be shown again.
    if (impl_->visible)
        widget.show();
    VclInternals::RebuildTabChain(*this);
}

TWinControl* TControl::Parent() const {
    return impl_->parent;
}

// Negative sizes become 0. BoundsChanged runs last, even when nothing changed, so overrides find
// the new geometry in place.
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

void TControl::SetFont(const TFont& AFont) {
    impl_->font = AFont;
    // Without this, Font() would go on answering with the parent's font.
    impl_->parentFont = false;
    VclInternals::ApplyFont(*this);
}

// Recurses upwards until a control has parentFont off or has no parent; that control's own font is
// the answer.
TFont TControl::Font() const {
    if (impl_->parentFont && impl_->parent != nullptr)
        return impl_->parent->Font();
    return impl_->font;
}

void TControl::SetParentFont(bool AParentFont) {
    if (AParentFont == impl_->parentFont)
        return;
    // Must come before the flag changes: with parentFont already false, Font() would return the
    // old value of impl_->font instead of the parent's.
    if (!AParentFont)
        impl_->font = Font(); // keeps what it showed, now as its own
    impl_->parentFont = AParentFont;
    VclInternals::ApplyFont(*this);
}

bool TControl::ParentFont() const {
    return impl_->parentFont;
}

void TControl::SetColor(TColor AColor) {
    impl_->color = AColor;
    impl_->parentColor = false;
    VclInternals::ApplyColors(*this);
}

// Found as in Font(): for a label on a panel on a form, with parentColor set on label and panel,
// the form's colour comes back.
TColor TControl::Color() const {
    if (impl_->parentColor && impl_->parent != nullptr)
        return impl_->parent->Color();
    return impl_->color;
}

void TControl::SetParentColor(bool AParentColor) {
    if (AParentColor == impl_->parentColor)
        return;
    // Read before the flag changes, as in SetParentFont, so the inherited colour is the one kept.
    if (!AParentColor)
        impl_->color = Color();
    impl_->parentColor = AParentColor;
    VclInternals::ApplyColors(*this);
}

bool TControl::ParentColor() const {
    return impl_->parentColor;
}

void TControl::SetBiDiMode(TBiDiMode AMode) {
    impl_->biDiMode = AMode;
    impl_->parentBiDiMode = false;
    VclInternals::ApplyBiDiMode(*this);
}

TBiDiMode TControl::BiDiMode() const {
    if (impl_->parentBiDiMode && impl_->parent != nullptr)
        return impl_->parent->BiDiMode();
    return impl_->biDiMode;
}

void TControl::SetParentBiDiMode(bool AParentBiDiMode) {
    if (AParentBiDiMode == impl_->parentBiDiMode)
        return;
    // Again read while the flag is still true, so the control keeps the direction it inherited.
    if (!AParentBiDiMode)
        impl_->biDiMode = BiDiMode();
    impl_->parentBiDiMode = AParentBiDiMode;
    VclInternals::ApplyBiDiMode(*this);
}

bool TControl::ParentBiDiMode() const {
    return impl_->parentBiDiMode;
}

void TControl::SetVisible(bool AVisible) {
    // Recorded even when there is nothing to show yet; SetParent reads it once the control gets a
    // parent.
    impl_->visible = AVisible;
    // A control without a parent has nowhere to show; a form is a window of its own.
    if (impl_->parent != nullptr || impl_->isForm)
        impl_->widget->setVisible(AVisible);
}

bool TControl::Visible() const {
    return impl_->visible;
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl<QWidget>(true, ColorUse::Background)) {}

TWinControl::TWinControl(TComponent* AOwner, std::unique_ptr<Impl> impl)
    : TControl(AOwner, std::move(impl)) {}

// Runs before ~TControl, while impl_ and its lists still exist for the children to take themselves
// off.
TWinControl::~TWinControl() {
    // The controls on it first, the last placed first; each leaves the lists as it goes.
    Impl& impl = VclInternals::Of(*this);
    // Looks at the list afresh on each round, since every delete shortens it; an iterator kept
    // across the delete would be invalid.
    while (!impl.children.empty())
        delete impl.children.back();
}

// Without a parent the number is only stored, for SetParent to apply. With one it is clamped to
// the list: in A, B, C, giving A the order 9 makes it 2; A is taken out, leaving B, C, and
// inserted at 2, giving B, C, A.
void TWinControl::SetTabOrder(int ATabOrder) {
    Impl& impl = VclInternals::Of(*this);
    if (impl.parent == nullptr) {
        impl.pendingTabOrder = std::max(ATabOrder, 0);
        return;
    }
    std::vector<TWinControl*>& list = VclInternals::Of(*impl.parent).tabList;
    const int last = static_cast<int>(list.size()) - 1;
    const int wanted = std::clamp(ATabOrder, 0, last);
    // Relies on SetParent having put each windowed control on its parent's tabList; find must not
    // come back with the end.
    list.erase(std::find(list.begin(), list.end(), this));
    list.insert(list.begin() + wanted, this);
    VclInternals::RebuildTabChain(*this);
}

// Without a parent this is the stored wish, which is -1 once SetParent has used it.
int TWinControl::TabOrder() const {
    const Impl& impl = VclInternals::Of(*this);
    if (impl.parent == nullptr)
        return impl.pendingTabOrder;
    return TabOrderIn(VclInternals::Of(*impl.parent).tabList, this);
}

void TWinControl::SetTabStop(bool ATabStop) {
    Impl& impl = VclInternals::Of(*this);
    impl.tabStop = ATabStop;
    // The policy depends on clickFocus too, so a control that stops being a tab stop may still
    // take focus by click.
    impl.widget->setFocusPolicy(FocusPolicyOf(impl));
}

bool TWinControl::TabStop() const {
    return VclInternals::Of(*this).tabStop;
}

// In a window that is not active, Qt gives the focus only on activation, so Focused() can still be
// false right afterwards.
void TWinControl::SetFocus() {
    VclInternals::Of(*this).widget->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
    return VclInternals::Of(*this).widget->hasFocus();
}

int TWinControl::ControlCount() const {
    return static_cast<int>(VclInternals::Of(*this).children.size());
}

// Index 0 is the control placed first. Indexes shift when a control leaves, so they do not hold
// across a deletion or a move.
TControl* TWinControl::Controls(int index) const {
    const std::vector<TControl*>& children = VclInternals::Of(*this).children;
    if (index < 0 || index >= static_cast<int>(children.size()))
        throw Exception(Format("Control index out of bounds (%d)", index));
    return children[static_cast<std::size_t>(index)];
}
