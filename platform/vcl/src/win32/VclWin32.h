// The Win32 back end's own view of its components: the windows behind the shared state
// (Backend.h), the window classes, and the helpers its units share.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "Backend.h"

// Owns a handle of the system's (a GDI object, an icon) and destroys it.
template <class Handle, BOOL(WINAPI* Destroy)(Handle)>
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(Handle handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { Reset(); }
    void Reset(Handle handle = nullptr) {
        if (handle_ != nullptr)
            Destroy(handle_);
        handle_ = handle;
    }
    Handle Get() const { return handle_; }

private:
    Handle handle_ = nullptr;
};

using GdiObject = OwnedHandle<HGDIOBJ, DeleteObject>; // a font, a brush
using IconHandle = OwnedHandle<HICON, DestroyIcon>;

// Owns a window and destroys it; its slot for the library's control is cleared first, so
// that the messages of its destruction reach no half-destroyed control.
class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(HWND window) : window_(window) {}
    WindowHandle(const WindowHandle&) = delete;
    WindowHandle& operator=(const WindowHandle&) = delete;
    ~WindowHandle() { Reset(); }
    void Reset(HWND window = nullptr) {
        if (window_ != nullptr && IsWindow(window_)) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
        window_ = window;
    }
    HWND Get() const { return window_; }

private:
    HWND window_ = nullptr;
};

// While it is installed, every window of the installing thread whose procedure is the
// program's own (not the library's, nor the system's or another module's) has that procedure
// called under the default error report (RunGuarded's): also when a box or the system's move
// and size loop dispatches its messages. Windows made before Install are included; those of
// other threads are not. Windows keep the guard after the hook is removed.
class ProgramWindowGuard {
public:
    ProgramWindowGuard() = default;
    ProgramWindowGuard(const ProgramWindowGuard&) = delete;
    ProgramWindowGuard& operator=(const ProgramWindowGuard&) = delete;
    ~ProgramWindowGuard();
    // Raises Exception when the system refuses the hook.
    void Install();

private:
    HHOOK hook_ = nullptr;
};

// What a control's window is, which decides how it is made, painted and coloured.
enum class ControlKind { Plain, Windowed, Form, Label, Edit, Button, Panel, RichEdit };

struct ControlPeer : TControl::Impl {
    explicit ControlPeer(ControlKind aKind);

    const ControlKind kind;
    // Declared before the window, so that the window goes first.
    GdiObject fontHandle; // owns the font in effect, which the window is given (WM_SETFONT)
    GdiObject brush;      // the background in the colour in effect
    IconHandle bigIcon;   // a form's icons (SetIcon)
    IconHandle smallIcon;
    WindowHandle window;
    // A hidden static text just before the window among its siblings, which names it for
    // screen readers where no caption of its own can stand there (AccessibleNames.cpp).
    WindowHandle nameLabel;

    // A form's client size as designed (a maximised form's grows), and its last focused
    // control, given the focus back when the form is activated again.
    int clientWidth = 0; // the first from SetUpNewForm
    int clientHeight = 0;
    HWND lastFocus = nullptr;
};

struct TimerPeer : TTimer::Impl {
    WindowHandle window; // hidden: receives the ticks
};

struct ApplicationPeer : TApplication::Impl {
    bool initialized = false;
    ProgramWindowGuard programWindows;
    WindowHandle parking; // holds the controls that have no parent yet
};

// The state of a new control with its window; raises Exception without an initialised
// application object.
std::unique_ptr<TControl::Impl> MakePeer(ControlKind kind);
// The control a window of the library belongs to; null for other windows.
TControl* ControlOf(HWND window);
// The font the window draws with, as it answers WM_GETFONT (null for the system's own).
HFONT WindowFont(HWND window);
// The control's window.
inline HWND HwndOf(const TControl& control) {
    return VclInternals::Of(control).window.Get();
}

// Moves the focus to the next (or previous) tab stop of the window that holds the control
// that has it; false when that is no window of the library.
bool MoveFocus(HWND focused, bool backwards);
// What the event loop does with each message it takes: the library's keys first (Tab, Enter
// and Esc, which the focused control never sees then), the rest translated and dispatched to
// its window.
void DispatchLoopMessage(const MSG& message);
// The form was activated or deactivated: it keeps its focused control for the next time.
void FormActivated(TForm& form, bool active);
// Paints the panel's frame and caption.
void DrawPanel(const TPanel& panel, HDC dc);
// Runs the button's OnClick under the error report.
void ButtonClicked(TButton& button);

// A window's text, and setting it, in the library's UTF-8.
String WindowTextUtf8(HWND window);
void SetWindowTextUtf8(HWND window, const String& text);

// Text between the library's UTF-8 and the system's UTF-16.
std::wstring Widen(const String& text);
String Narrow(const std::wstring& text);
String Narrow(const wchar_t* text, int length);

// A colour as the system draws it: plain colours as they are, system colours from the
// desktop's scheme.
COLORREF ColorRefOf(TColor color);
// The font's logical description for CreateFontIndirectW, the face replaced where it is
// missing (see the source).
LOGFONTW LogFontOf(const TFont& font);

// The window classes of the library, registered once; raises Exception when they cannot be.
void RegisterWindowClasses();
extern const wchar_t kFormClass[];
extern const wchar_t kControlClass[];
extern const wchar_t kTimerClass[];
// The rich edit's window class: the newest the system has.
const wchar_t* RichEditClass();
