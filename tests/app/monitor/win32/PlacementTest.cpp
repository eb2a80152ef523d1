// Where the monitor's window opens, as the program makes and shows it, under Wine: on the
// suite's desktop (1024x768, where its frame fits at the designed 421, 411) and on a virtual
// desktop of 800x600 with its task bar (on_virtual_desktop.sh, which PINGMON_DESKTOP_SIZE
// names), where the designed place would put the frame past the right edge and over the task
// bar: there it moves left and up by just enough, wholly inside the work area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Ping2_ZUX_200710_v02p.h"
#include "VclWin32.h"
#include "WineTesting.h"

namespace {

constexpr POINT kDesignedPlace{421, 411};

std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

class PlacementTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(winetest::display());
        if (const char* wanted = std::getenv("PINGMON_DESKTOP_SIZE")) {
            ASSERT_EQ(screen, wanted) << "the prefix's virtual desktop is not used";
        }
        TApplication::Startup(0, nullptr);
        Application->Initialize();
        Application->CreateForm<TForm1>(&Form1);
        Form1->Show();
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
    }

    const std::string screen =
        SizeText(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
};

TEST_F(PlacementTest, TheFrameOpensWhollyInsideTheWorkAreaAtItsDesignedPlaceWhereItFits) {
    HWND window = HwndOf(*Form1);
    RECT frame{}, work{}, client{};
    ASSERT_TRUE(GetWindowRect(window, &frame));
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(SizeText(client.right, client.bottom), "495x165") << "moving it keeps its size";
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ASSERT_LE(width, work.right - work.left) << "the frame fits the work area";
    ASSERT_LE(height, work.bottom - work.top);
    const std::string where =
        "frame " + SizeText(width, height) + " at " + std::to_string(frame.left) + "," +
        std::to_string(frame.top) + ", work area " +
        SizeText(work.right - work.left, work.bottom - work.top) + " at " +
        std::to_string(work.left) + "," + std::to_string(work.top) + " on a screen of " + screen;
    EXPECT_TRUE(frame.left >= work.left && frame.top >= work.top && frame.right <= work.right &&
                frame.bottom <= work.bottom)
        << where;
    // Each way the designed place stays where the frame fits, else its far edge meets the
    // work area's.
    const bool fitsAcross = kDesignedPlace.x + width <= work.right;
    const bool fitsDown = kDesignedPlace.y + height <= work.bottom;
    EXPECT_EQ(frame.left, fitsAcross ? kDesignedPlace.x : work.right - width) << where;
    EXPECT_EQ(frame.top, fitsDown ? kDesignedPlace.y : work.bottom - height) << where;
    if (std::getenv("PINGMON_DESKTOP_SIZE") == nullptr) {
        EXPECT_TRUE(fitsAcross && fitsDown)
            << "the suite's desktop holds it as designed; " << where;
    } else {
        EXPECT_FALSE(fitsAcross || fitsDown) << "800x600 cuts both edges off; " << where;
        EXPECT_LT(work.bottom, GetSystemMetrics(SM_CYSCREEN))
            << "the task bar, which the frame must stay clear of, is missing; " << where;
    }
}

} // namespace
