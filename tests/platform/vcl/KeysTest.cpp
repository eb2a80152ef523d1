// The keyboard on a shown window: Tab through controls on a panel, Enter and Esc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"
#include "VclTestFixture.h"

namespace {

using vclprobe::Key;
using vclprobe::PressKey;

struct Clicks : TObject {
    void Clicked(TObject* sender) { pressed.push_back(static_cast<TComponent*>(sender)->Name()); }
    std::vector<std::string> pressed;
};

class KeysTest : public VclTest {
protected:
    template <class T>
    T* Place(const char* name, int left, int top, int tabOrder, TWinControl* parent = nullptr) {
        auto* control = VclTest::Place<T>(parent);
        control->SetName(name);
        control->SetBounds(left, top, 60, 25);
        control->SetTabOrder(tabOrder);
        return control;
    }

    TButton* PlaceButton(const char* name, int left, int tabOrder) {
        auto* button = Place<TButton>(name, left, 24, tabOrder);
        button->OnClick = TNotifyEvent(&clicks, &Clicks::Clicked);
        return button;
    }

    // The name of the control that has the focus ("" for none of them).
    std::string FocusedName() const {
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* control = dynamic_cast<TWinControl*>(form->Components(i));
                control && control->Focused())
                return control->Name();
        return "";
    }

    Clicks clicks;
};

// Created out of tab order, as a window description does; the panel, not a tab stop, holds
// an edit box of its own, visited after the panel's place.
TEST_F(KeysTest, TabVisitsTheControlsOnAPanelAtThePanelsPlaceInTabOrder) {
    auto* panel = Place<TPanel>("Panel1", 160, 48, 4);
    panel->SetTabStop(false);
    Place<TEdit>("InPanel", 5, 5, 0, panel);
    Place<TEdit>("Edit1", 8, 72, 0);
    Place<TEdit>("Edit2", 328, 24, 1);
    Place<TRichEdit>("RichEdit1", 8, 120, 2);
    Place<TButton>("Button1", 16, 24, 3);
    Place<TEdit>("Edit3", 320, 72, 4); // takes the panel's place: the panel moves behind it
    form->SetClientWidth(495);
    form->SetClientHeight(165);
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    EXPECT_EQ(FocusedName(), "Edit1"); // first in tab order
    EXPECT_EQ(panel->TabOrder(), 5);

    std::vector<std::string> visited;
    for (int i = 0; i < 6; ++i) {
        vclprobe::PressTab();
        visited.push_back(FocusedName());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"Edit2", "RichEdit1", "Button1", "Edit3",
                                                 "InPanel", "Edit1"}));
    vclprobe::PressTab(true);
    EXPECT_EQ(FocusedName(), "InPanel");
}

TEST_F(KeysTest, EnterAndEscPressNoButtonUnlessOneIsTheDefaultOrCancelButton) {
    auto* edit = Place<TEdit>("Edit1", 8, 72, 0);
    auto* ping = PlaceButton("Ping", 16, 1);
    auto* stop = PlaceButton("Stop", 88, 2);
    auto* pane = Place<TRichEdit>("Pane", 8, 120, 3);
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    edit->SetFocus();
    for (Key key : {Key::Enter, Key::KeypadEnter, Key::Escape})
        PressKey(key);
    EXPECT_TRUE(clicks.pressed.empty());

    ping->SetDefault(true);
    stop->SetCancel(true);
    for (Key key : {Key::Enter, Key::KeypadEnter, Key::Escape})
        PressKey(key);
    EXPECT_EQ(clicks.pressed, (std::vector<std::string>{"Ping", "Ping", "Stop"}));
    EXPECT_EQ(edit->Text(), "");

    // A multi-line box keeps Enter for a new line; Esc there presses the cancel button.
    clicks.pressed.clear();
    pane->SetFocus();
    for (Key key : {Key::A, Key::Enter, Key::B, Key::Escape})
        PressKey(key);
    EXPECT_EQ(clicks.pressed, (std::vector<std::string>{"Stop"}));
    EXPECT_EQ(pane->Lines().Count(), 2);
}

TEST_F(KeysTest, EnterOrSpaceOnTheFocusedButtonPressesItNotTheDefaultButton) {
    auto* ping = PlaceButton("Ping", 16, 0);
    PlaceButton("Stop", 88, 1)->SetDefault(true);
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    ping->SetFocus();
    PressKey(Key::Enter);
    PressKey(Key::Space);
    EXPECT_EQ(clicks.pressed, (std::vector<std::string>{"Ping", "Ping"}));
}

} // namespace
