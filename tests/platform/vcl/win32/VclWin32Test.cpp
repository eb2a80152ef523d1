// The component library's Win32 side under Wine, on a display: sizes in the design's fonts,
// the form's styles, client area and maximising, the timer's ticks around the default error
// report with another thread's box open, the application's title, and the guard of the
// program's own windows.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ComCtrls.hpp"
#include "Dialogs.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "Scaling.h"
#include "StdCtrls.hpp"
#include "SysUtils.hpp"
#include "VclWin32.h"
#include "WineTesting.h"

namespace {

HWND WindowOf(const TControl& control) {
    return VclInternals::Of(control).window.Get();
}

class VclWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(winetest::display());
        TApplication::Startup(0, nullptr);
        Application->Initialize();
        form = new TForm(Application);
        form->SetFont(TFont{"MS Sans Serif", -11, clWindowText, 0, DEFAULT_CHARSET});
    }
    void TearDown() override { delete form; }

    TForm* form = nullptr;
};

struct CaptionSize {
    const char* caption;
    int width;
};

// The window's captions, auto-sized in "MS Sans Serif" 8 points: the design's sizes.
TEST_F(VclWin32Test, LabelsSizeThemselvesToTheDesignsWidths) {
    const CaptionSize captions[] = {{"Ping IP", 34},     {"Package Size", 66}, {"File name", 45},
                                    {"Sent", 22},        {"Taken", 31},        {"Lost", 20},
                                    {"Ping delay S", 59}};
    for (const CaptionSize& row : captions) {
        auto* label = new TLabel(form);
        label->SetParent(form);
        label->SetBounds(10, 20, 1, 1);
        label->SetCaption(row.caption);
        EXPECT_EQ(label->Width(), row.width) << row.caption;
        EXPECT_EQ(label->Height(), 13) << row.caption;
        EXPECT_EQ(label->Left(), 10);
        EXPECT_EQ(label->Top(), 20);
    }
}

TEST_F(VclWin32Test, EditBoxesTakeTheirHeightFromTheirFont) {
    auto* small = new TEdit(form);
    small->SetParent(form);
    small->SetBounds(0, 0, 41, 50);
    auto* large = new TEdit(form);
    large->SetParent(form);
    large->SetFont(TFont{"MS Sans Serif", -19, clRed, 0, DEFAULT_CHARSET});
    large->SetBounds(0, 30, 145, 10);
    // The design's 21 with the window's font. Height -19 gives the design's 32 where the
    // face has its 14-point strike of 24 pixels (Windows); Wine's bitmap face has other
    // strikes, and the box follows the face it gets: its line plus 8.
    EXPECT_EQ(small->Height(), 21);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, VclInternals::Of(*large).fontHandle.Get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(large->Height(), metrics.tmHeight + 8);
    EXPECT_GE(large->Height(), 28);
    EXPECT_EQ(large->Width(), 145);
}

// The client size, place, maximising and restoring are the shared tests' (FormWindowTest);
// here the styles that give them on this system.
TEST_F(VclWin32Test, ASingleBorderIsNoSizingFrameButHasTheMaximiseBox) {
    form->SetBorderStyle(bsSingle);
    const auto style = GetWindowLongPtrW(WindowOf(*form), GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "not resizable by its border";
    EXPECT_NE(style & WS_MAXIMIZEBOX, 0);
}

BOOL CALLBACK CollectBox(HWND window, LPARAM boxes) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(boxes)->push_back(window);
    return TRUE;
}

// The boxes open on the thread. Only its own: the tests run at once on one wineserver, and
// another test's box is as much a window of the desktop as this test's.
std::vector<HWND> BoxesOfThread(DWORD threadId = GetCurrentThreadId()) {
    std::vector<HWND> boxes;
    EnumThreadWindows(threadId, CollectBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// The box of this thread that takes input: the newest, as each box disables its owner.
HWND NewestBoxOfThisThread() {
    for (HWND box : BoxesOfThread())
        if (IsWindowEnabled(box))
            return box;
    return nullptr;
}

std::wstring TextOfBox(HWND box) {
    wchar_t buffer[256] = {};
    GetDlgItemTextW(box, 0xFFFF, buffer, 256); // the box's static text
    return buffer;
}

std::wstring CaptionOf(HWND window) {
    wchar_t buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return buffer;
}

// A box of another thread, kept above every other window, as another test's box may be.
class ForeignBox {
public:
    ForeignBox()
        : thread_([this] {
              threadId_ = GetCurrentThreadId();
              MessageBoxW(nullptr, L"Another test's box", L"Another test", MB_OK | MB_TOPMOST);
          }) {
        const DWORD deadline = GetTickCount() + 10'000;
        while (box_ == nullptr && GetTickCount() < deadline) {
            Sleep(10);
            if (threadId_ != 0) {
                const std::vector<HWND> boxes = BoxesOfThread(threadId_);
                box_ = boxes.empty() ? nullptr : boxes.front();
            }
        }
        // Wine's box leaves out the topmost style that it was asked for.
        if (box_ != nullptr)
            SetWindowPos(box_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    ForeignBox(const ForeignBox&) = delete;
    ForeignBox& operator=(const ForeignBox&) = delete;
    ~ForeignBox() {
        if (box_ != nullptr)
            PostMessageW(box_, WM_COMMAND, IDOK, 0);
        thread_.join();
    }
    bool open() const { return box_ != nullptr && IsWindow(box_); }

private:
    std::atomic<DWORD> threadId_{0};
    HWND box_ = nullptr;
    std::thread thread_;
};

// What the box that the library opened said, read by a system timer (not one of the
// library's, whose ticks are dropped while a box is open) just before it closes the box.
std::wstring boxText;
std::wstring boxCaption;

void CALLBACK ReadAndCloseBox(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND box = NewestBoxOfThisThread();
    if (box == nullptr)
        return;
    boxText = TextOfBox(box);
    boxCaption = CaptionOf(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

struct FailingFirstTick {
    int ticks = 0;
    void OnTimer(TObject*) {
        if (++ticks > 1)
            return;
        SetTimer(nullptr, 0, 600, ReadAndCloseBox);
        throw Exception("The tick failed");
    }
};

TEST_F(VclWin32Test, AnErrorInATickIsReportedOnceWhileItsBoxIsOpenAndTicksGoOnAfter) {
    const ForeignBox foreign; // above this test's box, and not to be taken for it
    ASSERT_TRUE(foreign.open());
    TTimer timer(nullptr);
    timer.SetInterval(30);
    FailingFirstTick handler;
    timer.OnTimer = TNotifyEvent(&handler, &FailingFirstTick::OnTimer);
    // The first tick raises and its box stays open for 600 ms: some 20 ticks fall due
    // meanwhile, and every one is dropped (none runs inside the box). Once it is closed the
    // ticks come again.
    ASSERT_TRUE(
        testsupport::RunEventsUntil([&] { return handler.ticks >= 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(Narrow(boxText), "The tick failed.");
    EXPECT_EQ(Narrow(boxCaption), Application->Title());
    EXPECT_EQ(handler.ticks, 2) << "a tick ran while the box was open";
    EXPECT_TRUE(foreign.open()) << "another thread's box was closed";
}

// The scaling's own rounding, shared with the Qt side, is the system's.
TEST(VclWin32ScalingTest, MulDivRoundedIsTheSystemsMulDiv) {
    const std::pair<int, int> ratios[] = {{120, 96}, {144, 96}, {16, 13}, {20, 13},
                                          {1, 2},    {-3, 4},   {5, -8},  {7, 0}};
    for (const auto& [numerator, denominator] : ratios)
        for (int number = -400; number <= 400; ++number)
            ASSERT_EQ(MulDivRounded(number, numerator, denominator),
                      MulDiv(number, numerator, denominator))
                << number << " * " << numerator << " / " << denominator;
    for (const int extreme : {INT_MAX, INT_MIN, INT_MIN + 1})
        for (const int factor : {-2, -1, 1, 2})
            EXPECT_EQ(MulDivRounded(extreme, factor, 1), MulDiv(extreme, factor, 1))
                << extreme << " * " << factor;
}

// A border style set after the client size keeps that size: the frame is recomputed at once,
// not at some later move.
TEST_F(VclWin32Test, BorderStyleSetAfterTheClientSizeKeepsIt) {
    form->SetClientWidth(495);
    form->SetClientHeight(165);
    form->SetBorderStyle(bsSingle);
    form->Show();
    SetWindowPos(WindowOf(*form), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    EXPECT_EQ(form->ClientWidth(), 495);
    EXPECT_EQ(form->ClientHeight(), 165);
}

// Windows of the program's own, outside the library, as the ping component's hidden window:
// their procedure raises on one message.
UINT failingMessage = 0;
int failures = 0;

template <bool Unicode>
LRESULT CALLBACK FailingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == failingMessage) {
        ++failures;
        throw Exception("The window's handler failed");
    }
    return Unicode ? DefWindowProcW(window, message, wParam, lParam)
                   : DefWindowProcA(window, message, wParam, lParam);
}

// A window of a class of the program's own: an ANSI one, registered and made with the A calls
// as the ping component does, or a Unicode one. Null when it cannot be made.
HWND MakeProgramWindow(bool unicode, DWORD style = WS_POPUP) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (unicode) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = FailingProcedure<true>;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = L"PingmonTestWideWindow";
        RegisterClassW(&windowClass); // fails harmlessly when already registered
        return CreateWindowExW(0, windowClass.lpszClassName, L"", style, 0, 0, 200, 100, nullptr,
                               nullptr, instance, nullptr);
    }
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = FailingProcedure<false>;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "PingmonTestAnsiWindow";
    RegisterClassA(&windowClass);
    return CreateWindowExA(WS_EX_TOOLWINDOW, windowClass.lpszClassName, "", style, 0, 0, 200, 100,
                           nullptr, nullptr, instance, nullptr);
}

// What the boxes said, caption and text, as a system timer closes the newest box of this
// thread one after the other.
std::vector<std::pair<String, String>> closedBoxes;

void CALLBACK CloseNewestBox(HWND, UINT, UINT_PTR, DWORD) {
    if (HWND box = NewestBoxOfThisThread()) {
        closedBoxes.emplace_back(Narrow(CaptionOf(box)), Narrow(TextOfBox(box)));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
}

class BoxCloser {
public:
    BoxCloser() : timer_(SetTimer(nullptr, 0, 100, CloseNewestBox)) { closedBoxes.clear(); }
    BoxCloser(const BoxCloser&) = delete;
    BoxCloser& operator=(const BoxCloser&) = delete;
    ~BoxCloser() { KillTimer(nullptr, timer_); }

private:
    UINT_PTR timer_;
};

using Box = std::pair<String, String>;

// The message, posted to the window, comes to its procedure inside ShowMessage's box (which the
// system's own loop dispatches): the error goes to the default error report, whose box is
// closed first; the box below it goes on and closes in its turn; and the program lives on.
void ExpectAPostedMessagesErrorReportedInsideABox(HWND window) {
    ASSERT_NE(window, nullptr);
    failingMessage = WM_APP + 7;
    failures = 0;
    const BoxCloser closer;
    ASSERT_TRUE(PostMessageW(window, failingMessage, 0, 0));
    ShowMessage("The box below");
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(closedBoxes, (std::vector<Box>{{Application->Title(), "The window's handler failed."},
                                             {Application->Title(), "The box below"}}));
}

TEST_F(VclWin32Test, AnErrorOfTheProgramsOwnWindowInsideABoxGoesToTheErrorReport) {
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode ? "Unicode window" : "ANSI window");
        HWND window = MakeProgramWindow(unicode);
        ExpectAPostedMessagesErrorReportedInsideABox(window);
        DestroyWindow(window);
    }
}

// CTest runs each test in a process of its own: here the window comes before the application
// object, and the library finds it among the thread's windows.
TEST(VclWin32EarlyWindowTest, AWindowMadeBeforeTheApplicationIsGuardedToo) {
    REQUIRE_OR_SKIP(winetest::display());
    HWND window = MakeProgramWindow(false);
    TApplication::Startup(0, nullptr);
    Application->Initialize();
    ExpectAPostedMessagesErrorReportedInsideABox(window);
    DestroyWindow(window);
}

// What a window that failed answers: a failed paint leaves the area painted, so it is not asked
// for again (each time with a box of its own); a failed creation makes no window.
TEST_F(VclWin32Test, AFailedPaintIsNotAskedAgainAndAFailedCreationMakesNoWindow) {
    const BoxCloser closer;
    failingMessage = WM_PAINT;
    failures = 0;
    HWND window = MakeProgramWindow(true, WS_POPUP | WS_VISIBLE);
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);
    testsupport::RunEventsUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(failures, 1);
    DestroyWindow(window);

    failingMessage = WM_CREATE;
    failures = 0;
    EXPECT_EQ(MakeProgramWindow(true), nullptr);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(closedBoxes.size(), 2u);
}

} // namespace
