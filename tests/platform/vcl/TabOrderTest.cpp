// Tab on a shown window: the windowed controls in tab order, what is no tab stop skipped, and
// around again at the end.
#include <gtest/gtest.h>

#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"
#include "VclTestFixture.h"

namespace {

using TabOrderTest = VclTest;

TEST_F(TabOrderTest, TabVisitsTheTabOrderSkippingWhatIsNoTabStopAndShiftTabGoesBack) {
    auto* panel = Place<TPanel>();
    auto* first = Place<TEdit>();
    auto* second = Place<TButton>();
    auto* third = Place<TEdit>();
    panel->SetBounds(0, 0, 60, 25);
    first->SetBounds(0, 30, 60, 25);
    second->SetBounds(0, 60, 60, 25);
    third->SetBounds(0, 90, 60, 25);
    panel->SetTabOrder(3);
    third->SetTabOrder(1); // first, third, second, panel
    EXPECT_EQ(first->TabOrder(), 0);
    EXPECT_EQ(second->TabOrder(), 2);
    EXPECT_EQ(panel->TabOrder(), 3);
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    ASSERT_TRUE(first->Focused());
    const TWinControl* expected[] = {third, second, first, third};
    for (const TWinControl* next : expected) {
        vclprobe::PressTab();
        EXPECT_TRUE(next->Focused()) << "tab order " << next->TabOrder();
    }
    vclprobe::PressTab(true);
    EXPECT_TRUE(first->Focused());
    vclprobe::PressTab(true);
    EXPECT_TRUE(second->Focused()) << "Shift+Tab wraps around to the end";
}

} // namespace
