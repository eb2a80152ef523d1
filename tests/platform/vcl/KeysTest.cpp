// The keyboard on a shown window: Tab in tab order, Enter and Esc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "StdCtrls.hpp"
#include "SysUtils.hpp"
#include "VclQt.h"
#include "VclTesting.h"

namespace {

struct Clicks : TObject {
    void Clicked(TObject* sender) { pressed.push_back(static_cast<TComponent*>(sender)->Name()); }
    std::vector<std::string> pressed;
};

class KeysTest : public ::testing::Test {
protected:
    template <class T>
    T* Place(const char* name, int left, int top, int tabOrder, TWinControl* parent = nullptr) {
        auto* control = new T(form.get());
        control->SetName(name);
        control->SetParent(parent != nullptr ? parent : form.get());
        control->SetBounds(left, top, 60, 25);
        control->SetTabOrder(tabOrder);
        return control;
    }

    static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    }

    // The name of the control that has the focus ("" for none of them).
    std::string FocusedName() const {
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* control = dynamic_cast<TWinControl*>(form->Components(i));
                control && control->Focused())
                return control->Name();
        return "";
    }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    Clicks clicks;
};

} // namespace

// Created out of tab order, as a window description does; the panel, not a tab stop, holds
// an edit box of its own, visited after the panel's place.
TEST_F(KeysTest, TabVisitsTheControlsInTabOrderSkippingThePanelAndWrapsAround) {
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
    ASSERT_TRUE(ShowActive(*form));
    EXPECT_EQ(FocusedName(), "Edit1"); // first in tab order
    EXPECT_EQ(panel->TabOrder(), 5);

    std::vector<std::string> visited;
    for (int i = 0; i < 6; ++i) {
        Press(Qt::Key_Tab);
        visited.push_back(FocusedName());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"Edit2", "RichEdit1", "Button1", "Edit3",
                                                 "InPanel", "Edit1"}));
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusedName(), "InPanel");
}

TEST_F(KeysTest, EnterAndEscPressNoButtonUnlessOneIsTheDefaultOrCancelButton) {
    auto* edit = Place<TEdit>("Edit1", 8, 72, 0);
    auto* ping = Place<TButton>("Ping", 16, 24, 1);
    auto* stop = Place<TButton>("Stop", 88, 24, 2);
    auto* pane = Place<TRichEdit>("Pane", 8, 120, 3);
    ping->OnClick = TNotifyEvent(&clicks, &Clicks::Clicked);
    stop->OnClick = TNotifyEvent(&clicks, &Clicks::Clicked);
    ASSERT_TRUE(ShowActive(*form));
    edit->SetFocus();
    Press(Qt::Key_Return);
    Press(Qt::Key_Enter);
    Press(Qt::Key_Escape);
    EXPECT_TRUE(clicks.pressed.empty());

    ping->SetDefault(true);
    stop->SetCancel(true);
    Press(Qt::Key_Return);
    Press(Qt::Key_Escape);
    EXPECT_EQ(clicks.pressed, (std::vector<std::string>{"Ping", "Stop"}));

    // A multi-line box keeps Enter for a new line.
    clicks.pressed.clear();
    pane->SetFocus();
    Press(Qt::Key_A);
    Press(Qt::Key_Return);
    Press(Qt::Key_B);
    EXPECT_TRUE(clicks.pressed.empty());
    EXPECT_EQ(pane->Lines().Count(), 2);
}

TEST_F(KeysTest, EnterOrSpaceOnTheFocusedButtonPressesIt) {
    auto* ping = Place<TButton>("Ping", 16, 24, 0);
    Place<TButton>("Stop", 88, 24, 1)->SetDefault(true);
    ping->OnClick = TNotifyEvent(&clicks, &Clicks::Clicked);
    ASSERT_TRUE(ShowActive(*form));
    ping->SetFocus();
    Press(Qt::Key_Return);
    Press(Qt::Key_Space);
    EXPECT_EQ(clicks.pressed, (std::vector<std::string>{"Ping", "Ping"}));
}
