// The component library's core: events, components and their owners, exceptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes.hpp"
#include "SysUtils.hpp"

namespace {

// Shared by the whole file, so a test that reads it has to clear it first.
std::vector<std::string> destroyed;

// The name is logged before the TComponent destructor runs, so an owner appears in the list ahead
// of the components it destroys.
class Recorded : public TComponent {
public:
    Recorded(TComponent* owner, const char* name) : TComponent(owner) { SetName(name); }
    ~Recorded() override { destroyed.push_back(Name()); }
};

struct Listener : TObject {
    void Heard(TObject* sender, int value) {
        senders.push_back(sender);
        values.push_back(value);
    }
    std::vector<TObject*> senders;
    std::vector<int> values;
};

} // namespace

// An event pairs an object with one of its member functions. Assigning an empty event drops the
// pair, after which a call does nothing: the value 8 never reaches the listener, whose list stays
// at one entry.
TEST(TEvent, CallsTheMemberFunctionOfItsObjectOrNothingWhenUnassigned) {
    Listener listener;
    TEvent<TObject*, int> event;
    EXPECT_FALSE(event.Assigned());
    event(nullptr, 1); // skipped silently
    event = TEvent<TObject*, int>(&listener, &Listener::Heard);
    EXPECT_TRUE(event.Assigned());
    EXPECT_EQ(event.Object(), &listener);
    event(&listener, 7);
    EXPECT_EQ(listener.values, std::vector<int>{7});
    EXPECT_EQ(listener.senders, std::vector<TObject*>{&listener});
    event = {};
    event(nullptr, 8);
    EXPECT_EQ(listener.values.size(), 1u);
}

TEST(TComponent, OwnerDestroysWhatItOwnsLatestFirstAndALeavingComponentIsForgotten) {
    destroyed.clear();
    {
        Recorded owner(nullptr, "owner");
        new Recorded(&owner, "first");
        auto* second = new Recorded(&owner, "second");
        new Recorded(second, "grandchild");
        auto* leaving = new Recorded(&owner, "leaving");
        new Recorded(&owner, "last");
        // The grandchild is not counted, because its owner is second.
        EXPECT_EQ(owner.ComponentCount(), 4);
        EXPECT_EQ(owner.FindComponent("second"), second);
        EXPECT_EQ(leaving->Owner(), &owner);
        // Were it still listed, the owner's destructor would delete it a second time.
        delete leaving; // leaves its owner's list
        EXPECT_EQ(owner.ComponentCount(), 3);
        EXPECT_EQ(owner.FindComponent("leaving"), nullptr);
    }
    // A component's own destructor runs before the base destroys what it owns.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"leaving", "owner", "last", "second",
                                                   "grandchild", "first"}));
}

TEST(TComponent, TellsItsOwnedComponentsThatItIsBeingDestroyed) {
    bool sawDestroying = false;
    struct Owner : TComponent {
        using TComponent::TComponent;
    };
    {
        Owner owner(nullptr);
        struct Probe : TComponent {
            Probe(TComponent* o, bool& seen) : TComponent(o), seen_(seen), owner_(o) {}
            // Runs from within the owner's TComponent destructor, when the Owner part is already
            // gone but the base can still be asked. The result goes to a local of the test, which
            // outlives both objects.
            ~Probe() override { seen_ = owner_->Destroying(); }
            bool& seen_;
            TComponent* owner_;
        };
        new Probe(&owner, sawDestroying);
        EXPECT_FALSE(owner.Destroying());
    }
    EXPECT_TRUE(sawDestroying);
}

TEST(Exception, CarriesItsMessageAndFormatWritesPrintfStyle) {
    const Exception error(Format("%s: can't start DNS lookup, error #%d", "host", 10014));
    EXPECT_EQ(error.Message(), "host: can't start DNS lookup, error #10014");
    EXPECT_STREQ(error.what(), "host: can't start DNS lookup, error #10014");
    EXPECT_EQ(Format("%s", ""), "");
    EXPECT_EQ(Format("%d", -5), "-5");
    // Far longer than a typical fixed buffer, so a result cut to such a size would show.
    const std::string longText(5000, 'x');
    EXPECT_EQ(Format("%s!", longText.c_str()), longText + "!");
}
