// A program without an application object: nothing can be posted, and errors still reach
// standard error.
#include "EventLoop.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

namespace {

LRESULT CALLBACK defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(NoLoop, NothingCanBePosted) {
    bool ran = false;
    // Without an application object the post is refused by its return value. The flag is read
    // again at the end of the test, so work run late would show too.
    EXPECT_FALSE(platform::postToLoop([&] { ran = true; }));

    WNDCLASSA record{};
    record.lpfnWndProc = defaultProcedure;
    record.hInstance = GetModuleHandleA(nullptr);
    record.lpszClassName = "NoLoopWindowClass";
    // The class stays registered for the life of the process, so a repeated run finds it already
    // there and goes on with it.
    if (RegisterClassA(&record) == 0) {
        ASSERT_EQ(GetLastError(), DWORD{ERROR_CLASS_ALREADY_EXISTS}) << "registered by a repeat";
    }
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "NoLoopWindowClass", "", WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr) << "windows need no loop";
    // Cleared first, so that the code read below can only come from this post. The window exists,
    // yet the post fails with the code of an invalid handle.
    SetLastError(0);
    EXPECT_EQ(PostMessageA(window, WM_USER + 2, 0, 0), FALSE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
    EXPECT_EQ(DestroyWindow(window), TRUE);
    EXPECT_FALSE(ran);
}

// The error report is program-wide, so each case runs in a child of its own.
TEST(NoLoopDeathTest, DefaultReportPrintsTheError) {
    // Reaching _exit(0) shows that both exceptions stopped inside runGuarded. The pattern is
    // matched against the child's standard error and covers a std::exception, shown by its text,
    // and a thrown int, which has none.
    EXPECT_EXIT(
        {
            platform::runGuarded([] { throw std::runtime_error("socket closed"); });
            platform::runGuarded([] { throw 7; });
            _exit(0);
        },
        testing::ExitedWithCode(0), "error: socket closed\nerror: unknown exception\n");
}

// The first report swallows errors silently, so the expected text can appear only if the empty one
// displaced it.
TEST(NoLoopDeathTest, EmptyReportRestoresTheDefault) {
    EXPECT_EXIT(
        {
            platform::setErrorReport([](std::exception_ptr) {});
            platform::setErrorReport({});
            platform::runGuarded([] { throw std::runtime_error("dropped reply"); });
            _exit(0);
        },
        testing::ExitedWithCode(0), "error: dropped reply");
}

// Both errors must be printed, the guarded code's first and then the report's own.
TEST(NoLoopDeathTest, AFailingReportStillShowsTheError) {
    EXPECT_EXIT(
        {
            platform::setErrorReport(
                [](std::exception_ptr) { throw std::runtime_error("no error box"); });
            platform::runGuarded([] { throw std::runtime_error("dropped reply"); });
            _exit(0);
        },
        testing::ExitedWithCode(0), "error: dropped reply\n.*no error box");
}

TEST(NoLoop, GuardedCodeThatSucceedsReportsNothing) {
    bool reported = false;
    bool ran = false;
    platform::setErrorReport([&](std::exception_ptr) { reported = true; });
    platform::runGuarded([&] { ran = true; });
    // The report refers to a local of this test, so it must be gone before the test returns.
    platform::setErrorReport({});
    EXPECT_TRUE(ran);
    EXPECT_FALSE(reported);
}

} // namespace
