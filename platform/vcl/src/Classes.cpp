/*
 * Keeps the ownership tree: an owner lists its components in order of creation and deletes those
 * still listed when it is destroyed, while one destroyed earlier takes itself off the list.
 */
#include "Classes.hpp"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner != nullptr)
        AOwner->insertComponent(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // Unlinked before the delete: this clears its owner, so its destructor does not come back
        // to this list.
        removeComponent(last);
        delete last;
    }
    if (owner_ != nullptr)
        owner_->removeComponent(this);
}

TComponent* TComponent::FindComponent(const String& name) const {
    const auto found = std::find_if(components_.begin(), components_.end(),
                                    [&](const TComponent* c) { return c->Name() == name; });
    return found == components_.end() ? nullptr : *found;
}

void TComponent::insertComponent(TComponent* component) {
    // Listed first: if the list cannot grow, the component's owner stays unset.
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::removeComponent(TComponent* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component),
                      components_.end());
    component->owner_ = nullptr;
}
