// The controls' tree, tab order and inherited settings, the same on every back end; each back
// end shows them on its windows.
#include <algorithm>

#include "Backend.h"
#include "SysUtils.hpp"

namespace {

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

void AppendTabSequence(const TControl& parent, std::vector<TWinControl*>& sequence) {
    for (TWinControl* child : VclInternals::State(parent).tabList) {
        sequence.push_back(child);
        AppendTabSequence(*child, sequence);
    }
}

// Takes the control off its parent's lists of children and tab stops.
void LeaveParentLists(TControl::Impl& parent, const TControl* control) {
    Erase(parent.children, control);
    Erase(parent.tabList, control);
}

// Enters the control in its new parent's lists and gives it the tab order asked for while it
// had no parent.
void JoinParentLists(TControl& control) {
    TControl::Impl& state = VclInternals::State(control);
    TControl::Impl& parent = VclInternals::State(*state.parent);
    parent.children.push_back(&control);
    if (!state.windowed)
        return;
    auto& self = static_cast<TWinControl&>(control);
    parent.tabList.push_back(&self);
    const int wanted = state.pendingTabOrder;
    state.pendingTabOrder = -1;
    if (wanted >= 0)
        self.SetTabOrder(wanted);
}

// Shows the setting on the control, then on each control on it whose flag says it inherits
// the setting, and so on down.
template <class Show>
void ApplyDown(TControl& control, bool TControl::Impl::*inherits, const Show& show) {
    show(control);
    for (TControl* child : VclInternals::State(control).children)
        if (VclInternals::State(*child).*inherits)
            ApplyDown(*child, inherits, show);
}

// A setting a control takes from its parent unless it has its own: where its own value and
// the flag that it inherits are kept, and what shows it down the tree.
template <class Value>
struct InheritedSetting {
    Value TControl::Impl::*own;
    bool TControl::Impl::*inherits;
    void (*apply)(TControl&);
};

const InheritedSetting<TFont> kFontSetting{&TControl::Impl::font, &TControl::Impl::parentFont,
                                           &VclInternals::ApplyFont};
const InheritedSetting<TColor> kColorSetting{&TControl::Impl::color, &TControl::Impl::parentColor,
                                             &VclInternals::ApplyColors};
const InheritedSetting<TBiDiMode> kBiDiModeSetting{
    &TControl::Impl::biDiMode, &TControl::Impl::parentBiDiMode, &VclInternals::ApplyBiDiMode};

// The value in effect: the control's own, or that of the nearest parent with one of its own
// (a control without a parent uses its own).
template <class Value>
Value InEffect(const TControl& control, const InheritedSetting<Value>& setting) {
    const TControl* at = &control;
    while (VclInternals::State(*at).*setting.inherits && at->Parent() != nullptr)
        at = at->Parent();
    return VclInternals::State(*at).*setting.own;
}

template <class Value>
void SetOwn(TControl& control, const InheritedSetting<Value>& setting, const Value& value) {
    TControl::Impl& state = VclInternals::State(control);
    state.*setting.own = value;
    state.*setting.inherits = false;
    setting.apply(control);
}

template <class Value>
void SetInherited(TControl& control, const InheritedSetting<Value>& setting, bool inherits) {
    TControl::Impl& state = VclInternals::State(control);
    if (inherits == state.*setting.inherits)
        return;
    if (!inherits)
        state.*setting.own = InEffect(control, setting); // keeps what it showed, now as its own
    state.*setting.inherits = inherits;
    setting.apply(control);
}

} // namespace

void VclInternals::ApplyFont(TControl& control) {
    ApplyDown(control, &TControl::Impl::parentFont, [](TControl& shown) {
        ShowFont(shown);
        shown.FontChanged();
    });
}

void VclInternals::ApplyColors(TControl& control) {
    ApplyDown(control, &TControl::Impl::parentColor, ShowColors);
}

void VclInternals::ApplyBiDiMode(TControl& control) {
    // Right-to-left reading only where the system reads right to left.
    const bool systemRightToLeft = SystemReadsRightToLeft();
    ApplyDown(control, &TControl::Impl::parentBiDiMode, [systemRightToLeft](TControl& shown) {
        ShowReadingOrder(shown, systemRightToLeft && shown.BiDiMode() != bdLeftToRight);
    });
}

std::vector<TWinControl*> VclInternals::TabSequence(const TControl& root) {
    std::vector<TWinControl*> sequence;
    AppendTabSequence(root, sequence);
    return sequence;
}

TWinControl* VclInternals::FirstFocusTarget(const TControl& root) {
    const auto shown = [&root](const TControl& control) {
        for (const TControl* at = &control; at != nullptr && at != &root; at = at->Parent())
            if (!State(*at).visible)
                return false;
        return true;
    };
    for (TWinControl* control : TabSequence(root))
        if (control->TabStop() && shown(*control))
            return control;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// TControl

TControl::~TControl() {
    if (impl_->parent != nullptr)
        LeaveParentLists(VclInternals::State(*impl_->parent), this);
    // The window goes with impl_; the controls on it are gone already (~TWinControl), so it
    // takes no other control's window with it.
}

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == impl_->parent)
        return;
    if (AParent != nullptr && IsSelfOrInside(AParent, this))
        throw Exception("A control cannot be placed on itself or on a control inside it");
    if (impl_->parent != nullptr)
        LeaveParentLists(VclInternals::State(*impl_->parent), this);
    impl_->parent = AParent;
    VclInternals::PlaceWindow(*this); // hidden without a parent: it has nowhere to show
    if (AParent == nullptr)
        return;
    JoinParentLists(*this);
    VclInternals::ApplyFont(*this);
    VclInternals::ApplyColors(*this);
    VclInternals::ApplyBiDiMode(*this);
    if (impl_->visible)
        VclInternals::ShowVisibility(*this);
    VclInternals::TabOrderChanged(*this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    VclInternals::PlaceControl(*this, ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
    BoundsChanged();
}

TWinControl* TControl::Parent() const {
    return impl_->parent;
}

void TControl::SetFont(const TFont& AFont) {
    SetOwn(*this, kFontSetting, AFont);
}

TFont TControl::Font() const {
    return InEffect(*this, kFontSetting);
}

void TControl::SetParentFont(bool AParentFont) {
    SetInherited(*this, kFontSetting, AParentFont);
}

bool TControl::ParentFont() const {
    return impl_->parentFont;
}

void TControl::SetColor(TColor AColor) {
    SetOwn(*this, kColorSetting, AColor);
}

TColor TControl::Color() const {
    return InEffect(*this, kColorSetting);
}

void TControl::SetParentColor(bool AParentColor) {
    SetInherited(*this, kColorSetting, AParentColor);
}

bool TControl::ParentColor() const {
    return impl_->parentColor;
}

void TControl::SetBiDiMode(TBiDiMode AMode) {
    SetOwn(*this, kBiDiModeSetting, AMode);
}

TBiDiMode TControl::BiDiMode() const {
    return InEffect(*this, kBiDiModeSetting);
}

void TControl::SetParentBiDiMode(bool AParentBiDiMode) {
    SetInherited(*this, kBiDiModeSetting, AParentBiDiMode);
}

void TControl::SetVisible(bool AVisible) {
    impl_->visible = AVisible;
    // A control without a parent has nowhere to show; a form is a window of its own.
    if (impl_->parent != nullptr || impl_->isForm)
        VclInternals::ShowVisibility(*this);
}

bool TControl::Visible() const {
    return impl_->visible;
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::~TWinControl() {
    // The controls on it first, the last placed first; each leaves the lists as it goes.
    Impl& impl = VclInternals::State(*this);
    while (!impl.children.empty())
        delete impl.children.back();
}

void TWinControl::SetTabOrder(int ATabOrder) {
    Impl& impl = VclInternals::State(*this);
    if (impl.parent == nullptr) {
        impl.pendingTabOrder = std::max(ATabOrder, 0);
        return;
    }
    std::vector<TWinControl*>& list = VclInternals::State(*impl.parent).tabList;
    const int last = static_cast<int>(list.size()) - 1;
    const int wanted = std::clamp(ATabOrder, 0, last);
    list.erase(std::find(list.begin(), list.end(), this));
    list.insert(list.begin() + wanted, this);
    VclInternals::TabOrderChanged(*this);
}

int TWinControl::TabOrder() const {
    const Impl& impl = VclInternals::State(*this);
    if (impl.parent == nullptr)
        return impl.pendingTabOrder;
    return TabOrderIn(VclInternals::State(*impl.parent).tabList, this);
}

void TWinControl::SetTabStop(bool ATabStop) {
    VclInternals::State(*this).tabStop = ATabStop;
    VclInternals::ShowTabStop(*this);
}

bool TWinControl::TabStop() const {
    return VclInternals::State(*this).tabStop;
}

int TWinControl::ControlCount() const {
    return static_cast<int>(VclInternals::State(*this).children.size());
}

TControl* TWinControl::Controls(int index) const {
    const std::vector<TControl*>& children = VclInternals::State(*this).children;
    if (index < 0 || index >= static_cast<int>(children.size()))
        throw Exception(Format("Control index out of bounds (%d)", index));
    return children[static_cast<std::size_t>(index)];
}
