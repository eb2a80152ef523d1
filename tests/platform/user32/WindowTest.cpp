// Making windows, their slots, and destroying them.
#include "RecordingWindow.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using Messages = std::vector<UINT>;

// Ties every test here to the count of messages that reached no log: the count is taken when the
// fixture object is built and compared after the body. A test's local windows are destroyed before
// TearDown, so messages sent by their destruction are counted too.
class Windows : public testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test tries to make a
    // window of a class that has no name.
    void SetUp() override { ASSERT_NE(recordingClassName(), nullptr); }
    void TearDown() override {
        EXPECT_EQ(messagesWithoutLog(), strayBefore_) << "a message reached no window's log";
    }

private:
    // Googletest builds a fresh fixture for each test, so this is a new baseline: strays counted
    // in one test do not fail the next.
    int strayBefore_ = messagesWithoutLog();
};

// The address of the log travels as the last argument of CreateWindowExA. While both creation
// messages arrive slot 0 is still zero, so that argument is what leads the procedure to the log.
TEST_F(Windows, CreationMessagesArriveInOrderBeforeCreateReturnsWithSlotsZero) {
    WindowLog log;
    static const char windowName[] = "ping monitor";
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, recordingClassName(), windowName, WS_POPUP, 3,
                                  4, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), &log);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(log.messageIds(), (Messages{WM_NCCREATE, WM_CREATE}));
    for (const auto& received : log.messages) {
        EXPECT_EQ(received.window, window);
        EXPECT_EQ(received.slot0, 0);
    }
    ASSERT_EQ(log.creations.size(), 2u);
    for (const auto& seen : log.creations) {
        EXPECT_EQ(seen.fields.lpCreateParams, &log);
        EXPECT_EQ(seen.fields.hInstance, GetModuleHandleA(nullptr));
        EXPECT_EQ(seen.fields.hMenu, nullptr);
        EXPECT_EQ(seen.fields.hwndParent, nullptr);
        EXPECT_EQ(seen.fields.x, 3);
        EXPECT_EQ(seen.fields.y, 4);
        EXPECT_EQ(seen.fields.cx, 0);
        EXPECT_EQ(seen.fields.cy, 0);
        // CREATESTRUCT holds the style as a signed LONG, while WS_POPUP has the top bit set;
        // casting both to DWORD compares the bits without a sign mismatch.
        EXPECT_EQ(static_cast<DWORD>(seen.fields.style), static_cast<DWORD>(WS_POPUP));
        EXPECT_EQ(seen.fields.dwExStyle, static_cast<DWORD>(WS_EX_TOOLWINDOW));
        EXPECT_EQ(seen.windowName, windowName);
        EXPECT_EQ(seen.className, recordingClassName());
    }
    EXPECT_EQ(IsWindow(window), TRUE);
    EXPECT_EQ(GetWindowLongPtrA(window, 0), 0);
    // Destroy messages carry no creation parameters. Without the log in slot 0, WM_DESTROY and
    // WM_NCDESTROY would count as strays and fail the check in TearDown.
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(&log));
    EXPECT_EQ(DestroyWindow(window), TRUE);
}

// A FALSE answer to WM_NCCREATE ends creation on the spot: no WM_CREATE follows and no destroy
// messages either, and the handle the procedure saw is dead once creation returns.
TEST_F(Windows, FailingNcCreateLeavesNoWindow) {
    RecordingWindow refused([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_NCCREATE) {
            return FALSE;
        }
        return std::nullopt;
    });
    EXPECT_EQ(refused.handle(), nullptr);
    // Fatal on mismatch, because the next check indexes the first message.
    ASSERT_EQ(refused.log.messageIds(), Messages{WM_NCCREATE});
    EXPECT_EQ(IsWindow(refused.log.messages[0].window), FALSE);
}

// Refusing at WM_CREATE differs from refusing at WM_NCCREATE: the window already counts as made,
// so it gets both destroy messages before creation returns null. The handler runs while refused is
// still being constructed and takes only the address of its log.
TEST_F(Windows, FailingCreateIsDestroyedWithSlotsReadable) {
    std::vector<LONG> slotsInDestroy;
    RecordingWindow refused(
        [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            switch (message) {
            case WM_CREATE:
                // Only the log in slot 0 lets the procedure see the messages that follow.
                SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(&refused.log));
                // The index is the first byte after the pointer in slot 0, so the marker 77 does
                // not overwrite the log's address.
                SetWindowLongA(window, sizeof(LONG_PTR), 77);
                return -1;
            case WM_DESTROY:
            case WM_NCDESTROY:
                slotsInDestroy.push_back(GetWindowLongA(window, sizeof(LONG_PTR)));
                EXPECT_EQ(IsWindow(window), TRUE);
                return std::nullopt;
            default:
                return std::nullopt;
            }
        });
    EXPECT_EQ(refused.handle(), nullptr);
    ASSERT_EQ(refused.log.messageIds(),
              (Messages{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(slotsInDestroy, (std::vector<LONG>{77, 77}));
    EXPECT_EQ(IsWindow(refused.log.messages[0].window), FALSE);
}

TEST_F(Windows, SlotsHoldValuesAtAnyOffsetThatFits) {
    RecordingWindow window;
    ASSERT_NE(window.handle(), nullptr);
    const HWND handle = window.handle();
    // The recording class has 12 bytes (on a 64-bit host): slot 0 holds the log.
    constexpr int pointerWidth = sizeof(LONG_PTR);
    // With 8-byte pointers the 32-bit slot covers bytes 8 to 11, and end is 12.
    constexpr int end = recordingExtraBytes;

    // The nonzero marker shows that a successful call clears the last error itself; a 0 left over
    // from before would prove nothing.
    SetLastError(1234);
    EXPECT_EQ(SetWindowLongA(handle, pointerWidth, INT32_MIN), 0) << "slots start at zero";
    EXPECT_EQ(GetLastError(), 0u) << "a previous 0 is told from failure by the last error";
    // A write returns the value it replaces, here the most negative 32-bit number, which has to
    // come back with its sign.
    EXPECT_EQ(SetWindowLongA(handle, pointerWidth, -5), INT32_MIN);
    EXPECT_EQ(GetWindowLongA(handle, pointerWidth), -5);

    // Both 32-bit halves are nonzero and differ, so on a 64-bit host a write that dropped or
    // repeated one half would show.
    const LONG_PTR wide = static_cast<LONG_PTR>(0x7edcba9876543210LL);
    // Kept so that slot 0 can be put back: the procedure needs the log's address there when the
    // window is destroyed.
    const LONG_PTR log = GetWindowLongPtrA(handle, 0);
    EXPECT_EQ(log, reinterpret_cast<LONG_PTR>(&window.log));
    EXPECT_EQ(SetWindowLongPtrA(handle, 0, wide), log);
    EXPECT_EQ(GetWindowLongPtrA(handle, 0), wide) << "all of a pointer's width is kept";
    EXPECT_EQ(GetWindowLongA(handle, pointerWidth), -5) << "the next slot is untouched";
    // A pointer-wide slot may start at any byte, here across slot 0 and the 32-bit slot.
    SetLastError(1234);
    // On a 64-bit host the index is 12 - 8 = 4, so the value spans bytes 4 to 11: the upper half
    // of slot 0 and the whole 32-bit slot.
    const LONG_PTR across = GetWindowLongPtrA(handle, end - pointerWidth);
    EXPECT_EQ(GetLastError(), 0u) << "unaligned, fits";
    EXPECT_EQ(SetWindowLongPtrA(handle, end - pointerWidth, wide), across);
    EXPECT_EQ(GetWindowLongPtrA(handle, end - pointerWidth), wide);
    // The straddling write changed both slots. Both are restored before the refused writes below,
    // whose final checks compare against these values.
    SetWindowLongPtrA(handle, 0, log);
    SetWindowLongA(handle, pointerWidth, -5);

    struct OutOfRange {
        int index;
        bool pointer;
    };
    // With end 12 and 8-byte pointers, a 32-bit access at 9 would need bytes 9 to 12 and a pointer
    // access at 5 would need bytes 5 to 12, each one byte too far. INT_MAX catches a bounds check
    // in which index plus width overflows.
    const OutOfRange outOfRange[] = {
        {-4, false},      {-4, true},       {-1, false},
        {end - 3, false}, {end, false},     {end - pointerWidth + 1, true},
        {end, true},      {INT_MAX, false}, {INT_MAX, true},
    };
    for (const auto& slot : outOfRange) {
        SCOPED_TRACE(testing::Message() << "index " << slot.index << (slot.pointer ? " ptr" : ""));
        // Cleared before the read and again before the write, or the error left by the previous
        // call would satisfy the check.
        SetLastError(0);
        EXPECT_EQ(slot.pointer ? GetWindowLongPtrA(handle, slot.index)
                               : GetWindowLongA(handle, slot.index),
                  0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});
        SetLastError(0);
        EXPECT_EQ(slot.pointer ? SetWindowLongPtrA(handle, slot.index, 1)
                               : SetWindowLongA(handle, slot.index, 1),
                  0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});
    }
    EXPECT_EQ(GetWindowLongPtrA(handle, 0), log) << "refused writes change nothing";
    EXPECT_EQ(GetWindowLongA(handle, pointerWidth), -5);
}

// Both values are written before either is read, so storage shared by windows of one class would
// make the first read return 2.
TEST_F(Windows, EachWindowHasSlotsOfItsOwn) {
    RecordingWindow first;
    RecordingWindow second;
    ASSERT_NE(first.handle(), second.handle());
    SetWindowLongA(first.handle(), sizeof(LONG_PTR), 1);
    SetWindowLongA(second.handle(), sizeof(LONG_PTR), 2);
    EXPECT_EQ(GetWindowLongA(first.handle(), sizeof(LONG_PTR)), 1);
    EXPECT_EQ(GetWindowLongA(second.handle(), sizeof(LONG_PTR)), 2);
}

// Index 0 fits a live window of this class, so the expected error can come only from the handle,
// whether null or already destroyed.
TEST_F(Windows, SlotCallsOnNoWindowFail) {
    RecordingWindow gone;
    ASSERT_EQ(DestroyWindow(gone.handle()), TRUE);
    for (HWND handle : {HWND{nullptr}, gone.handle()}) {
        SetLastError(0);
        EXPECT_EQ(GetWindowLongA(handle, 0), 0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
        SetLastError(0);
        EXPECT_EQ(SetWindowLongA(handle, 0, 1), 0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtrA(handle, 0), 0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
        SetLastError(0);
        EXPECT_EQ(SetWindowLongPtrA(handle, 0, 1), 0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
    }
}

TEST_F(Windows, DestroySendsDestroyThenNcDestroyWhileSlotsAreReadable) {
    std::vector<LONG> slotsInDestroy;
    RecordingWindow window(
        [&](HWND handle, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_DESTROY || message == WM_NCDESTROY) {
                slotsInDestroy.push_back(GetWindowLongA(handle, sizeof(LONG_PTR)));
                EXPECT_EQ(IsWindow(handle), TRUE);
            }
            return std::nullopt;
        });
    ASSERT_NE(window.handle(), nullptr);
    // Set after creation, so the two 99s collected later show that the slot survives until
    // WM_NCDESTROY.
    SetWindowLongA(window.handle(), sizeof(LONG_PTR), 99);

    EXPECT_EQ(DestroyWindow(window.handle()), TRUE);
    EXPECT_EQ(window.log.messageIds(),
              (Messages{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(slotsInDestroy, (std::vector<LONG>{99, 99}));
    EXPECT_EQ(IsWindow(window.handle()), FALSE);

    // A handle that is already destroyed and a null one fail alike, and the message count below
    // shows that the failed calls sent nothing more.
    for (HWND handle : {window.handle(), HWND{nullptr}}) {
        SetLastError(0);
        EXPECT_EQ(DestroyWindow(handle), FALSE);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
    }
    EXPECT_EQ(window.log.messages.size(), 4u) << "nothing sent twice";
}

TEST_F(Windows, ProceduresMayUseTheWindowManagerFromTheirMessages) {
    // Declared before window and therefore destroyed after it, since the handler uses helper
    // during WM_DESTROY.
    std::optional<RecordingWindow> helper;
    RecordingWindow window([&](HWND handle, UINT message, WPARAM,
                               LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CREATE) {
            WNDCLASSA found{};
            EXPECT_EQ(GetClassInfoA(GetModuleHandleA(nullptr), recordingClassName(), &found), TRUE);
            helper.emplace(); // a window made while another is being made
            EXPECT_EQ(PostMessageA(handle, WM_USER, 0, 0), TRUE);
        }
        if (message == WM_DESTROY) {
            // The nested call reports success but starts no second round: the log below holds a
            // single WM_DESTROY. Sending it again would re-enter this handler.
            EXPECT_EQ(DestroyWindow(handle), TRUE) << "already under way";
            EXPECT_EQ(DestroyWindow(helper->handle()), TRUE);
        }
        return std::nullopt;
    });
    ASSERT_NE(window.handle(), nullptr);
    ASSERT_TRUE(helper.has_value());
    EXPECT_EQ(helper->log.messageIds(), (Messages{WM_NCCREATE, WM_CREATE}));

    EXPECT_EQ(DestroyWindow(window.handle()), TRUE);
    // The WM_USER posted during WM_CREATE is absent because it was queued, not sent, and this test
    // runs no message loop.
    EXPECT_EQ(window.log.messageIds(),
              (Messages{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(helper->log.messageIds(),
              (Messages{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(IsWindow(helper->handle()), FALSE);
}

// The two creation answers have different meanings: TRUE lets WM_NCCREATE go on, while 0 is the
// go-ahead for WM_CREATE. The nonzero parameters show that neither is echoed as the result.
TEST(WindowDefaults, DefaultProcedureAcceptsCreationOnly) {
    EXPECT_EQ(DefWindowProcA(nullptr, WM_NCCREATE, 0, 0), TRUE);
    for (UINT message : {UINT{WM_NULL}, UINT{WM_CREATE}, UINT{WM_DESTROY}, UINT{WM_NCDESTROY},
                         UINT{WM_USER + 2}}) {
        EXPECT_EQ(DefWindowProcA(nullptr, message, 1, 2), 0) << message;
    }
}

} // namespace
