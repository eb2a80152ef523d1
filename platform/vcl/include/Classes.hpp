// Events and components.
#pragma once

#include <functional>
#include <vector>

#include "System.hpp"

// An event: an object together with one of its member functions, or unassigned. Calling an
// unassigned event does nothing.
template <typename... Args>
class TEvent {
public:
    TEvent() = default;

    template <class Object>
    TEvent(Object* object, void (Object::*method)(Args...))
        : object_(object), call_([object, method](Args... args) { (object->*method)(args...); }) {}

    bool Assigned() const { return static_cast<bool>(call_); }
    explicit operator bool() const { return Assigned(); }

    // The object the member function is called on; null when unassigned.
    const void* Object() const { return object_; }

    void operator()(Args... args) const {
        if (call_)
            call_(args...);
    }

private:
    const void* object_ = nullptr;
    std::function<void(Args...)> call_;
};

using TNotifyEvent = TEvent<TObject*>;

// A component: owned by another component (or by nobody), which destroys it together with
// itself; it has a name by which a window description finds it.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    // Destroys the owned components, the most recently added first, then leaves the owner.
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const String& Name() const { return name_; }
    void SetName(const String& name) { name_ = name; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }
    TComponent* FindComponent(const String& name) const;

    // True from the start of the destruction on, so that events raised while a component is
    // taken apart can tell.
    bool Destroying() const { return destroying_; }

private:
    void insertComponent(TComponent* component);
    void removeComponent(TComponent* component);

    TComponent* owner_ = nullptr;
    String name_;
    std::vector<TComponent*> components_;
    bool destroying_ = false;
};
