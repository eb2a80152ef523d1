// The library's own view of its controls on Win32: the state behind TControl, TTimer and
// TApplication, the window classes, and the helpers the control units share.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlState.h"
#include "Controls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "OpenBoxes.h"
#include "TimerState.h"

class TButton;

// Owns a GDI object (font, brush) and deletes it.
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(HGDIOBJ object) : object_(object) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    ~GdiObject() { Reset(); }
    void Reset(HGDIOBJ object = nullptr) {
        if (object_ != nullptr)
            DeleteObject(object_);
        object_ = object;
    }
    HGDIOBJ Get() const { return object_; }

private:
    HGDIOBJ object_ = nullptr;
};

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

struct TControl::Impl : ControlState {
    explicit Impl(ControlKind aKind);

    const ControlKind kind;
    const bool windowed;
    // Declared before the window, so that the window goes first.
    GdiObject fontHandle; // the font in effect, as the window draws it
    GdiObject brush;      // the background in the colour in effect
    WindowHandle window;

    // A panel's frame.
    TBevelCut bevelOuter = bvRaised;
    TBevelCut bevelInner = bvNone;
    int bevelWidth = 1;
    int borderWidth = 0;
    TAlignment alignment = taCenter;

    // A form's client size as designed (a maximised form's grows), and its last focused
    // control, given the focus back when the form is activated again.
    int clientWidth = 320;
    int clientHeight = 240;
    HWND lastFocus = nullptr;
};

struct TTimer::Impl : TimerState {
    WindowHandle window; // hidden: receives the ticks
};

struct TApplication::Impl {
    String programPath; // UTF-8, with '/' between folders
    String title;
    bool titleSet = false;
    bool initialized = false;
    ProgramWindowGuard programWindows;
    WindowHandle parking; // holds the controls that have no parent yet
    TForm* mainForm = nullptr;
    bool running = false;
    bool mainFormClosed = false;
};

// The library's access to the private side of its components.
struct VclInternals {
    static TControl::Impl& Of(const TControl& control) { return *control.impl_; }
    static TTimer::Impl& Of(const TTimer& timer) { return *timer.impl_; }
    static TApplication::Impl& Of(const TApplication& application) { return *application.impl_; }

    // The state of a new control with its window; raises Exception without an initialised
    // application object.
    static std::unique_ptr<TControl::Impl> MakeImpl(ControlKind kind);
    // The control a window of the library belongs to; null for other windows.
    static TControl* ControlOf(HWND window);

    // Applies the font, colours and reading order in effect to the control's window and to
    // those of the controls on it that take them from it.
    static void ApplyFont(TControl& control);
    static void ApplyColors(TControl& control);
    static void ApplyBiDiMode(TControl& control);
    // The windowed controls of the control's window in the order Tab visits them.
    static std::vector<TWinControl*> TabSequence(const TControl& root);
    // The control's place in its parent's tab order changed: Tab reads the order itself.
    static void TabOrderChanged(TControl&) {}
    // Moves the focus to the next (or previous) tab stop of the window that holds the
    // control that has it; false when that is no window of the library.
    static bool MoveFocus(HWND focused, bool backwards);
    // The first visible, enabled default (or cancel) button on the container, depth first.
    static TButton* FindButton(const TWinControl& container, bool defaultButton);
    // Whether the control's window takes input.
    static bool WindowEnabled(const TControl& control) {
        return IsWindowEnabled(Of(control).window.Get()) != FALSE;
    }
    // Presses the window's default (or cancel) button; false when it has none.
    static bool PressButton(TForm& form, bool defaultButton);

    static void FormClosed(TForm& form);
    static void FormActivated(TForm& form, bool active);
    static void DrawPanel(TControl& panel, HDC dc);
    static void ButtonClicked(TControl& button);
    // Runs the timer's handler, unless a box is open or the handler runs already.
    static void TimerTick(TTimer& timer);
};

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

// Calls the library's user code (handlers): whatever it throws goes to the application's
// error report. Nothing may unwind through the system's own frames.
void RunGuarded(const std::function<void()>& code) noexcept;
// The default error report of an error caught by the library.
void ReportError(std::exception_ptr error) noexcept;

// A modal box over the active window with one OK button; returns when it is closed.
void ShowMessageBox(const String& caption, const String& text, UINT iconFlags);

// The window classes of the library, registered once; raises Exception when they cannot be.
void RegisterWindowClasses();
extern const wchar_t kFormClass[];
extern const wchar_t kControlClass[];
extern const wchar_t kTimerClass[];
// The rich edit's window class: the newest the system has.
const wchar_t* RichEditClass();
