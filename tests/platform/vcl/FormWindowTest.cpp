// A top-level window with a single border, as the monitor's: its caption, client size and
// place, what maximising and restoring do, and a border style set after the size.
#include <gtest/gtest.h>

#include "ComCtrls.hpp"
#include "EventLoopTesting.h"
#include "VclTestFixture.h"

namespace {

using vclprobe::Bounds;
using vclprobe::ClientAreaShown;

constexpr Bounds kDesignedClientArea{0, 0, 495, 165};

class FormWindowTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        form->SetCaption("ping  v02p");
        form->SetBorderStyle(bsSingle);
        form->SetClientWidth(495);
        form->SetClientHeight(165);
        form->SetBounds(421, 411, form->Width(), form->Height());
        pane = Place<TRichEdit>();
        pane->SetBounds(8, 120, 473, 185); // reaches past the client area
    }

    bool ClientAreaBecomes(const Bounds& area) {
        return testsupport::RunEventsUntil([&] { return ClientAreaShown(*form) == area; },
                                           std::chrono::seconds(5));
    }

    TRichEdit* pane = nullptr;
};

TEST_F(FormWindowTest, TakesCaptionClientSizeAndDesignedPlace) {
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    EXPECT_EQ(vclprobe::CaptionShown(*form), "ping  v02p");
    EXPECT_EQ(form->Caption(), "ping  v02p");
    EXPECT_EQ(ClientAreaShown(*form), kDesignedClientArea);
    EXPECT_EQ(form->ClientWidth(), 495);
    EXPECT_EQ(form->ClientHeight(), 165);
    EXPECT_EQ(vclprobe::FramePlaceShown(*form), (Bounds{421, 411, 0, 0}));
    EXPECT_EQ(form->Left(), 421);
    EXPECT_EQ(form->Top(), 411);
    EXPECT_TRUE(form->Visible());
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(vclprobe::OnScreen(*form));
}

TEST_F(FormWindowTest, MaximisingEnlargesTheClientAreaOnlyAndRestoringGivesTheDesignBack) {
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    ASSERT_TRUE(vclprobe::Maximise(*form));
    EXPECT_TRUE(testsupport::RunEventsUntil([&] { return ClientAreaShown(*form).height > 305; },
                                            std::chrono::seconds(5)))
        << "the pane is still cut off";
    EXPECT_GT(ClientAreaShown(*form).width, 495);
    EXPECT_GT(form->ClientWidth(), 495);
    EXPECT_EQ(vclprobe::BoundsShown(*pane), (Bounds{8, 120, 473, 185})); // now wholly in view
    EXPECT_EQ(pane->Left(), 8);
    EXPECT_EQ(pane->Top(), 120);

    ASSERT_TRUE(vclprobe::Restore(*form));
    EXPECT_TRUE(ClientAreaBecomes(kDesignedClientArea));
    EXPECT_EQ(form->ClientWidth(), 495);
    EXPECT_EQ(form->ClientHeight(), 165);
}

// A border style set after the client size keeps that size: the frame is recomputed at once,
// not at some later move.
TEST_F(FormWindowTest, ABorderStyleSetAfterTheClientSizeKeepsIt) {
    form->SetBorderStyle(bsSizeable);
    form->SetClientWidth(300);
    form->SetClientHeight(120);
    form->SetBorderStyle(bsSingle);
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    EXPECT_TRUE(ClientAreaBecomes(Bounds{0, 0, 300, 120}));
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 120);
}

} // namespace
