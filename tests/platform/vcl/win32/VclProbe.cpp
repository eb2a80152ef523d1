#include "VclProbe.h"

#include <ostream>
#include <utility>
#include <vector>

#include "EventLoopTesting.h"
#include "VclWin32.h"
#include "WineTesting.h"

namespace vclprobe {

namespace {

HWND WindowOf(const TControl& control) {
    return VclInternals::Of(control).window.Get();
}

Rgb RgbOfColorRef(COLORREF color) {
    // COLORREF holds red in its lowest byte, so the bytes are put in the opposite order: pure red,
    // 0x0000FF there, becomes 0xFF0000.
    return (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

// What the control's window is given to draw with when it asks its parent for its colours, as
// the system's controls do before each paint: the text colour and the background's brush. A
// form, which has no parent, is asked the same for itself; its background is what it fills
// itself with when asked to erase it.
struct DrawingColours {
    COLORREF text = 0;
    COLORREF background = 0;
};

// The colour the window fills its background with, erasing a bitmap of its own size.
COLORREF ErasedColour(HWND window) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetPixel(dc, 1, 1, RGB(1, 2, 3)); // no colour a system colour has
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const COLORREF erased = GetPixel(dc, 1, 1);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    EXPECT_NE(erased, RGB(1, 2, 3)) << "the window erased no background";
    return erased;
}

DrawingColours ColoursOf(const TControl& control) {
    HWND window = WindowOf(control);
    HWND parent = control.Parent() != nullptr ? WindowOf(*control.Parent()) : window;
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    const UINT message = std::wstring(className) == L"Edit" || std::wstring(className) == L"EDIT"
                             ? WM_CTLCOLOREDIT
                             : WM_CTLCOLORSTATIC;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    SetTextColor(dc, RGB(1, 2, 3));
    const auto given = reinterpret_cast<HGDIOBJ>(SendMessageW(
        parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
    DrawingColours colours;
    colours.text = GetTextColor(dc);
    EXPECT_NE(colours.text, RGB(1, 2, 3)) << "the window was given no text colour";
    LOGBRUSH brush{};
    GetObjectW(given, sizeof brush, &brush);
    colours.background = parent == window ? ErasedColour(window) : brush.lbColor;
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return colours;
}

BOOL CALLBACK CollectBox(HWND window, LPARAM boxes) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // #32770 is the system's dialog class, which message boxes use. Disabled boxes are passed
    // over, as they wait beneath a newer one.
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window) && IsWindowEnabled(window))
        reinterpret_cast<std::vector<HWND>*>(boxes)->push_back(window);
    // TRUE keeps the enumeration going to the next window.
    return TRUE;
}

// The box of this thread that takes input: the newest, as each box disables its owner. Only
// this thread's: the tests run at once on one wineserver.
HWND NewestBoxOfThisThread() {
    std::vector<HWND> boxes;
    EnumThreadWindows(GetCurrentThreadId(), CollectBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes.empty() ? nullptr : boxes.front();
}

// The box being waited for; a system timer (not one of the library's, whose ticks are dropped
// while a box is open) looks for it.
struct BoxWait {
    SeenBox* seen = nullptr;
    std::function<void()> beforeClosing;
};
// Holds one request at a time: a second call of CloseNextMessageBox before the box was seen
// replaces the first.
BoxWait boxWait;

// Counts the box's buttons and looks at the icon among its pictures.
struct BoxParts {
    int buttons = 0;
    SeenBox::Icon icon = SeenBox::Icon::None;
};

BOOL CALLBACK CountPart(HWND window, LPARAM parts) {
    auto& found = *reinterpret_cast<BoxParts*>(parts);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    const std::wstring name = className;
    if ((name == L"Button" || name == L"BUTTON") && IsWindowVisible(window))
        ++found.buttons;
    if (name == L"Static" || name == L"STATIC") {
        // A picture control without an icon, such as the one holding the text, answers null and
        // leaves the result alone. The system's icons are shared, so comparing handles is enough
        // to recognise one.
        const auto icon = reinterpret_cast<HICON>(SendMessageW(window, STM_GETICON, 0, 0));
        if (icon != nullptr && IsWindowVisible(window))
            found.icon = icon == LoadIconW(nullptr, MAKEINTRESOURCEW(32513)) // the stop sign
                             ? SeenBox::Icon::Error
                             : SeenBox::Icon::Other;
    }
    return TRUE;
}

void CALLBACK LookForBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = NewestBoxOfThisThread();
    // The timer is left running here, so the search goes on at the next tick.
    if (box == nullptr || boxWait.seen == nullptr)
        return;
    // Ended before beforeClosing is called: should that dispatch messages, another tick would find
    // the same box again.
    KillTimer(nullptr, id);
    // Room for 255 characters and the closing null; longer captions and texts are cut.
    wchar_t caption[256] = {};
    wchar_t text[256] = {};
    GetWindowTextW(box, caption, 256);
    GetDlgItemTextW(box, 0xFFFF, text, 256); // the box's static text
    SeenBox& seen = *boxWait.seen;
    seen.seen = true;
    seen.title = Narrow(caption);
    seen.text = Narrow(text);
    BoxParts parts;
    EnumChildWindows(box, CountPart, reinterpret_cast<LPARAM>(&parts));
    seen.icon = parts.icon;
    seen.buttonCount = parts.buttons;
    if (boxWait.beforeClosing)
        boxWait.beforeClosing();
    // Lets go of `seen` and the callback, which need not live on after this.
    boxWait = {};
    // Posted, not sent, so that this procedure returns first and the box's own loop then handles
    // OK.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

void CALLBACK StartLooking(HWND, UINT, UINT_PTR id, DWORD) {
    // SetTimer's timers repeat, so the delay is ended by hand at its first tick. The polling timer
    // that follows ticks every 5 ms.
    KillTimer(nullptr, id);
    SetTimer(nullptr, 0, 5, LookForBox);
}

} // namespace

std::string PrepareApplication() {
    // A non-empty answer is the reason why there is no display, passed on before anything is
    // started.
    if (std::string whyNot = winetest::display(); !whyNot.empty())
        return whyNot;
    // Static, so that the application object is started once per process however many tests ask.
    static bool started = false;
    if (!started) {
        TApplication::Startup(0, nullptr);
        Application->Initialize();
        started = true;
    }
    return "";
}

// The font the window answers it draws with: the system's controls and the library's own
// windows alike keep the one they were given. None (the system font) fails the test.
ShownFont FontShownBy(const TControl& control) {
    const HFONT font = WindowFont(WindowOf(control));
    if (font == nullptr) {
        ADD_FAILURE() << "the window reports no font: it draws in the system font";
        return {};
    }
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return {description.lfHeight < 0 ? -description.lfHeight : description.lfHeight,
            description.lfWeight >= FW_BOLD, description.lfItalic != 0,
            description.lfUnderline != 0};
}

Rgb TextColourShownBy(const TControl& control) {
    return RgbOfColorRef(ColoursOf(control).text);
}

Rgb BackgroundShownBy(const TControl& control) {
    return RgbOfColorRef(ColoursOf(control).background);
}

Rgb RgbOf(TColor color) {
    return RgbOfColorRef(ColorRefOf(color));
}

bool OnScreen(const TControl& control) {
    // True only when the windows it lies in are visible as well.
    return IsWindowVisible(WindowOf(control)) != FALSE;
}

void PrintTo(const Bounds& bounds, std::ostream* out) {
    *out << "(" << bounds.left << ", " << bounds.top << ") " << bounds.width << "x"
         << bounds.height;
}

Bounds BoundsShown(const TControl& control) {
    HWND window = WindowOf(control);
    RECT place{};
    GetWindowRect(window, &place);
    // Turns screen coordinates into those of the parent's client area, treating the rectangle as
    // two points. Without a parent they stay screen coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return {place.left, place.top, place.right - place.left, place.bottom - place.top};
}

Bounds ClientAreaShown(const TForm& form) {
    RECT area{};
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    GetClientRect(WindowOf(form), &area);
    return {0, 0, area.right, area.bottom};
}

Bounds FramePlaceShown(const TForm& form) {
    RECT place{};
    GetWindowRect(WindowOf(form), &place);
    return {place.left, place.top, 0, 0};
}

std::string CaptionShown(const TForm& form) {
    wchar_t caption[256] = {};
    GetWindowTextW(WindowOf(form), caption, 256);
    return Narrow(caption);
}

bool ShownInside(const TControl& child, const TControl& parent) {
    return GetParent(WindowOf(child)) == WindowOf(parent);
}

namespace {

struct Inside {
    HWND parent;
    int count = 0;
};

BOOL CALLBACK CountDirectChild(HWND window, LPARAM inside) {
    auto& found = *reinterpret_cast<Inside*>(inside);
    // EnumChildWindows also visits the children of children; only those directly inside are
    // counted.
    if (GetParent(window) == found.parent)
        ++found.count;
    return TRUE;
}

} // namespace

int WindowsInside(const TControl& control) {
    Inside inside{WindowOf(control)};
    EnumChildWindows(inside.parent, CountDirectChild, reinterpret_cast<LPARAM>(&inside));
    return inside.count;
}

const TControl* ControlAt(const TForm& form, int x, int y) {
    // Looks at direct children only, passing over hidden and transparent ones. Where no child lies
    // it gives the form's own window, which becomes null below.
    HWND found = ChildWindowFromPointEx(WindowOf(form), POINT{x, y},
                                        CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    return found == WindowOf(form) ? nullptr : ControlOf(found);
}

// The window's own surface, as it paints it when asked now.
Rgb PixelOf(const TControl& control, int x, int y) {
    HWND window = WindowOf(control);
    // RDW_UPDATENOW has the window painted before the call returns, so the pixel read next is up
    // to date.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = GetDC(window);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return RgbOfColorRef(pixel);
}

bool Maximise(TForm& form) {
    ShowWindow(WindowOf(form), SW_MAXIMIZE);
    // ShowWindow has done its work when it returns, so the state can be asked at once, without
    // running events.
    return IsZoomed(WindowOf(form)) != FALSE;
}

bool Restore(TForm& form) {
    ShowWindow(WindowOf(form), SW_RESTORE);
    return IsZoomed(WindowOf(form)) == FALSE;
}

struct Watch::Parts {
    HWND window;
};

Watch::Watch(const TControl& control) : parts_(new Parts{WindowOf(control)}) {}
// A timer is watched through the window the library keeps for it.
Watch::Watch(const TTimer& timer) : parts_(new Parts{VclInternals::Of(timer).window.Get()}) {}
Watch::~Watch() = default;

bool Watch::Gone() const {
    return IsWindow(parts_->window) == FALSE;
}

void RunUnderErrorReport(const std::function<void()>& code) {
    RunGuarded(code);
}

void TypeText(TControl& control, const std::string& text) {
    // Replaces the whole text in one step, without key messages.
    SetWindowTextW(WindowOf(control), Widen(text).c_str());
}

bool ShowActive(TForm& form) {
    form.Show();
    HWND window = WindowOf(form);
    SetForegroundWindow(window);
    // Runs events until the window is this thread's active one, or gives false after five seconds.
    return testsupport::RunEventsUntil([window] { return GetActiveWindow() == window; },
                                       std::chrono::seconds(5));
}

void PressTab(bool backwards) {
    // Moves the focus on from the focused window directly; no key is sent.
    MoveFocus(GetFocus(), backwards);
}

// The key's press and release posted to the focused window, as the system posts the
// keyboard's, and handed on as the library's event loop hands on each message until none
// waits (the characters TranslateMessage makes of them among them).
void PressKey(Key key) {
    const auto [virtualKey, extended] = [key]() -> std::pair<UINT, bool> {
        switch (key) {
        case Key::Enter:
            return {VK_RETURN, false};
        case Key::KeypadEnter:
            return {VK_RETURN, true};
        case Key::Escape:
            return {VK_ESCAPE, false};
        case Key::Space:
            return {VK_SPACE, false};
        case Key::A:
            return {'A', false};
        case Key::B:
            return {'B', false};
        }
        return {0, false};
    }();
    HWND focused = GetFocus();
    ASSERT_NE(focused, nullptr) << "no window has the focus";
    const LPARAM scanCode = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    const LPARAM down = 1 | scanCode | (extended ? LPARAM{1} << 24 : 0);
    const LPARAM up = down | LPARAM{1} << 30 | LPARAM{1} << 31;
    PostMessageW(focused, WM_KEYDOWN, virtualKey, down);
    PostMessageW(focused, WM_KEYUP, virtualKey, up);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchLoopMessage(message);
}

// The button's own press and release, which the system turns into its click.
void Click(TControl& control) {
    SendMessageW(WindowOf(control), BM_CLICK, 0, 0);
}

void CloseNextMessageBox(SeenBox& seen, int delayMs, std::function<void()> beforeClosing) {
    // Only the address of `seen` is kept, so it must outlive the wait.
    boxWait = {&seen, std::move(beforeClosing)};
    // Timers without a window are served by whichever message loop the thread runs, the box's own
    // included. A delay of 0 or less becomes 1 ms.
    SetTimer(nullptr, 0, static_cast<UINT>(delayMs > 0 ? delayMs : 1), StartLooking);
}

} // namespace vclprobe
