// The component library's seam: what its shared code (the units directly in src/) and a back
// end (src/qt over Qt Widgets, src/win32 over the system's windows and controls) give each
// other. Everything one side reads of the other is declared here, once.
//
// How the back ends meet:
// - Member functions. A public member function whose logic is the same on both sides is
//   defined once, in the shared unit of its header (Controls.hpp: ControlTree.cpp;
//   StdCtrls.hpp: StdCtrlsCommon.cpp; ExtCtrls.hpp, ComCtrls.hpp, Forms.hpp, Dialogs.hpp:
//   their *Common.cpp), and reaches the toolkit only through the functions below. One that is
//   all toolkit (making a widget or a window, placing it, sizing a label in its font, turning
//   the event loop) is in the back end's unit named after the header (src/qt/StdCtrls.cpp,
//   src/win32/StdCtrls.cpp); what every control shares in src/qt/VclWidgets.cpp and
//   src/win32/VclWin32.cpp.
// - State. Each component's Impl below holds what the shared code reads and writes. A back end
//   derives its own from it, adding its toolkit's objects: ControlPeer, TimerPeer and
//   ApplicationPeer, defined in its header (src/qt/VclWidgets.h, src/win32/VclWin32.h). The
//   back end makes them (in its constructors of the components, and NewApplicationState); each
//   component owns its state through its Impl. The shared code sees the Impl only (State());
//   Of() gives the back end's whole state and compiles only where the back end's header is
//   included.
// - Functions. VclInternals lists first what the shared code defines for the back ends, then
//   what each back end defines once for the shared code. A function missing on one side fails
//   that side's link.
// - The build picks the back end (platform/vcl/CMakeLists.txt): the shared units are compiled
//   with one back end's folder.
//
// Where a change goes: a setting that controls take from their parents gets its field in
// TControl::Impl, its setter and getter in ControlTree.cpp with an Apply function of its own,
// and one Show function in each back end. How a setting looks on screen (a font's face and
// size, a palette, scaling to the screen's resolution) is the back end's alone: its Show*
// functions, its SetBounds and its sizing of labels and edit boxes. The shared code asks for a
// new paint only through Repaint; each Show* function repaints what it changed itself.
//
// Functions defined once per back end rather than a virtual peer object per control: a build
// holds one back end only, so a virtual call would always pick the same side; and reading one
// behaviour (say TButton's) takes its public header, this header, the shared unit and one back
// end's unit, with no hierarchy of peer classes (one per control and per back end) besides.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ComCtrls.hpp"
#include "Controls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "Scaling.h"
#include "StdCtrls.hpp"

// ---------------------------------------------------------------------------------------
// State

// What every control keeps beside its window: its place in the control tree, its tab order
// and the settings it takes from its parent unless it has its own.
struct TControl::Impl {
    explicit Impl(bool aWindowed) : windowed(aWindowed) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    virtual ~Impl() = default;

    const bool windowed; // a TWinControl: it takes the focus and has a place in the tab order
    bool isForm = false; // a window of its own on the desktop
    TWinControl* parent = nullptr;
    std::vector<TControl*> children;   // in the order they were placed
    std::vector<TWinControl*> tabList; // the windowed children in tab order
    int pendingTabOrder = -1;          // asked for before the control had a parent
    bool tabStop = false;

    TFont font; // its own, used unless parentFont
    bool parentFont = true;
    TColor color = clBtnFace; // its own, used unless parentColor
    bool parentColor = true;
    bool transparent = false; // a background control that leaves its parent's showing
    TBiDiMode biDiMode = bdLeftToRight;
    bool parentBiDiMode = true;
    bool visible = true;
    // A pane without a caption: the first line it showed, its name from then on (Captions.cpp).
    std::optional<String> firstLineName;
};

// What every timer keeps beside its countdown.
struct TTimer::Impl {
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    virtual ~Impl() = default;

    bool enabled = true;
    unsigned interval = 1000;
    bool inTick = false; // its handler runs now
    // Owned by the timer alone: a weak copy taken before a tick expires when the tick's
    // handler destroys the timer.
    std::shared_ptr<const bool> liveness = std::make_shared<const bool>(true);
};

// What the application object keeps beside its connection to the display.
struct TApplication::Impl {
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    virtual ~Impl() = default;

    String programPath; // UTF-8, with '/' between folders
    String title;
    bool titleSet = false;
    TForm* mainForm = nullptr;
    bool running = false;        // Run turns the event loop
    bool mainFormClosed = false; // since Run showed it
};

// Each back end's whole state of a control, a timer and the application: derived from the
// Impl of the same component, defined in the back end's header.
struct ControlPeer;
struct TimerPeer;
struct ApplicationPeer;

// The icon of a message box.
enum class BoxIcon { None, Error };

// A rectangle of a control's own area, in pixels: left and top inside, right and bottom just
// outside.
struct AreaRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Takes the width off each edge.
    void Shrink(int width) {
        left += width;
        top += width;
        right -= width;
        bottom -= width;
    }
};

// What a back end paints a panel on (its painter, its device context), defined by the back
// end.
struct PanelCanvas;

// The library's access to the private side of its components, and the functions each side of
// the seam gives the other.
struct VclInternals {
    static TControl::Impl& State(const TControl& control) { return *control.impl_; }
    static TTimer::Impl& State(const TTimer& timer) { return *timer.impl_; }
    static TApplication::Impl& State(const TApplication& application) { return *application.impl_; }
    // The back end's whole state. Templates only so that they compile where the back end's
    // header defines the peer types, that is in the back end (and its tests) alone.
    template <class Peer = ControlPeer>
    static Peer& Of(const TControl& control) {
        return static_cast<Peer&>(*control.impl_);
    }
    template <class Peer = TimerPeer>
    static Peer& Of(const TTimer& timer) {
        return static_cast<Peer&>(*timer.impl_);
    }
    template <class Peer = ApplicationPeer>
    static Peer& Of(const TApplication& application) {
        return static_cast<Peer&>(*application.impl_);
    }

    // ----- Defined by the shared code, for the back ends

    // Show the font (colours, reading order) in effect on the control, then on each control on
    // it that takes the setting from its parent, and so on down. ApplyFont tells each control
    // whose font it showed (FontChanged).
    static void ApplyFont(TControl& control);
    static void ApplyColors(TControl& control);
    static void ApplyBiDiMode(TControl& control);
    // The windowed controls of the control's window in the order Tab visits them.
    static std::vector<TWinControl*> TabSequence(const TControl& root);
    // The control a window shown without a focused control gives the focus to: the first tab
    // stop in the tab sequence that is shown (it and each parent up to the root visible);
    // null for none.
    static TWinControl* FirstFocusTarget(const TControl& root);
    // The first visible default (or cancel) button on the container, depth first (the design
    // has no disabled control).
    static TButton* FindButton(const TWinControl& container, bool defaultButton);
    // Enter (enter) or Esc pressed in the form, its focused control having no use of its own
    // for the key: Enter presses the focused button, else the form's default button (a
    // multi-line box keeps Enter for a new line); Esc presses the cancel button. True when
    // the key was used up: a button pressed, or an edit box focused, which has no use for
    // either key.
    static bool DialogKeyPressed(TForm& form, bool enter);
    // Runs the timer's handler under the error report, unless a box is open or the handler
    // runs already.
    static void TimerTick(TTimer& timer);
    // The form's window was closed (by its user or by Close) and is hidden: a closed main
    // window ends the event loop.
    static void FormClosed(TForm& form);
    // A new form's and a new edit box's settings, set and shown, for each back end's
    // constructor once the window is made: a form is hidden, has a font and the button face
    // colour of its own and a client area of 320 by 240; an edit box is a tab stop in the
    // window colour of its own.
    static void SetUpNewForm(TForm& form);
    static void SetUpNewEdit(TEdit& edit);
    // Paints the panel over the area, its whole own area filled already: the outer bevel, the
    // border, the inner bevel, then the caption inside them.
    static void PaintPanel(const TPanel& panel, PanelCanvas& canvas, AreaRect area);
    // Scales the form, just made from its description at the design's resolution, to the
    // resolution of PixelsPerInch (Scaling.h): its font by the ratio of the resolutions, then
    // each control's place, size and own font, and the form's client area, by the ratio of its
    // font's new text height (TextHeight) to the design's. Its position stays. At the design's
    // resolution nothing changes.
    static void ScaleToScreen(TForm& form);
    // The ratio ScaleToScreen scales the form's controls by, from its font as scaled: none at
    // the design's resolution.
    static ScaleRatio ControlScale(const TForm& form);
    // Names each edit box of the form for screen readers by its caption (Captions.cpp): a
    // label above it, to its left or below it, within a few pixels, the nearest pairs first
    // (ties: above, then left, then below), each label naming the boxes it is nearest; a heading
    // over several boxes whose caption has as many parts (split at runs of blanks) gives each
    // box its part, left to right. A rich edit with no caption beside it is named by its first
    // line; edit boxes with none keep the name they have.
    static void NameControlsByCaptions(TForm& form);

    // ----- Defined by each back end, once

    // Show the setting in effect on the control's own window only: Font() (with its colour),
    // Color() with the control's transparency, and the reading order.
    static void ShowFont(TControl& control);
    static void ShowColors(TControl& control);
    static void ShowReadingOrder(TControl& control, bool rightToLeft);
    // The text the control's window shows: a label's or a button's caption, an edit box's
    // text, a form's title, a panel's caption.
    static void SetControlText(TControl& control, const String& text);
    static String ControlText(const TControl& control);
    // The name screen readers announce for the windowed control: its caption label's caption
    // or a part of it, or, with no caption (null), a name of its own.
    static void ShowAccessibleName(TWinControl& control, const TLabel* caption, const String& name);
    // Places the control's window at left and top of its parent's client area (a form's
    // frame on the desktop) at the size, neither of them negative (a form's client area).
    static void PlaceControl(TControl& control, int left, int top, int width, int height);
    // Sizes the form's client area as designed (kept while its window is maximised), neither
    // size negative; -1 keeps the designed one.
    static void SizeClientArea(TForm& form, int width, int height);
    // Draws a bevel's edges, `width` pixels wide, just inside the area: lit at the top left and
    // shaded at the bottom right when raised, the other way round when lowered.
    static void DrawBevelEdges(PanelCanvas& canvas, const TPanel& panel, const AreaRect& area,
                               bool lowered, int width);
    // Draws the caption on one line in the panel's font, centred in the area's height and
    // aligned across it.
    static void DrawPanelCaption(PanelCanvas& canvas, const TPanel& panel, const AreaRect& area,
                                 const String& caption, TAlignment alignment);
    // Presses the button as a click does: its OnClick runs under the error report.
    static void PressButton(TButton& button);
    // Shows or hides the window as the control's visible says.
    static void ShowVisibility(TControl& control);
    // Shows whether the windowed control is a tab stop (tabStop).
    static void ShowTabStop(TWinControl& control);
    // Puts the control's window on its parent's (the new parent recorded already), the
    // windowed ones in front of the others, or takes it off when the parent is null.
    static void PlaceWindow(TControl& control);
    // Asks for the control to be painted again when the event loop next turns.
    static void Repaint(TControl& control);
    // The control was placed, or its place in its parent's tab order changed.
    static void TabOrderChanged(TControl& control);
    // A timer's countdown: stopped, or started afresh for State(timer).interval milliseconds
    // (false when the system has no countdown to give).
    static void StopCountdown(TTimer& timer);
    static bool StartCountdown(TTimer& timer);
    // The rich edit's whole text, its lines ended by the toolkit's breaks (CR, LF or both).
    static String RichEditText(const TRichEdit& edit);
    // Appends the line and a break after it at the end of the rich edit's text, in the box's
    // default format, leaving the selection where it was; first a break when endLastLine.
    static void AppendRichEditLine(TRichEdit& edit, const String& line, bool endLastLine);
    static void ClearRichEdit(TRichEdit& edit);
    // The resolution that places, sizes and font heights are counted at, in pixels per inch.
    static int PixelsPerInch();
    // The font's text height (its character height and internal leading) as the system draws
    // it, in pixels.
    static int TextHeight(const TFont& font);

    // The application's state with its program file's path, for TApplication's constructor.
    static std::unique_ptr<TApplication::Impl> NewApplicationState(int argc, char** argv);
    // Sends what the back end's own loop catches to ReportError (connect), or back to its
    // default.
    static void ConnectErrorReport(bool connect);
    // Whether the event loop can turn: Application->Initialize() has opened the display.
    static bool DisplayOpen(const TApplication& application);
    // Turns the event loop until QuitLoop.
    static void RunLoop();
    static void QuitLoop();
    // Ends what Initialize opened, once the application's windows are gone.
    static void CloseDisplay(TApplication& application);
    // The box of an error that ended the start-up, captioned "Application Error"; without a
    // display the text goes to standard error.
    static void ShowStartupErrorBox(const String& text);
    // The form's destruction begins: its window's events no longer reach it.
    static void FormDestroying(TForm& form);
};

// Defined by each back end:
// Calls the library's user code (handlers): whatever it throws goes to the default error
// report (ReportError); nothing unwinds into the toolkit's frames.
void RunGuarded(const std::function<void()>& code) noexcept;
// A modal box over the active window with one OK button; returns when it is closed, the event
// loop turning meanwhile (an OpenBox counts it). Without a display the caption and the text go
// to standard error.
void ShowMessageBox(const String& caption, const String& text, BoxIcon icon);
// The text with every letter in lower case, by the platform's rules for all of Unicode.
String LowerCaseText(const String& text);
// Whether the system reads right to left (then the right-to-left modes apply).
bool SystemReadsRightToLeft();

// Defined by the shared code:
// The default error report: Application->ShowException, or the message on standard error
// before there is an application object. A report that fails itself is dropped.
void ReportError(std::exception_ptr error) noexcept;
// Ends what Startup and Initialize began: destroys the application's windows, closes the
// display and destroys the application object (for test programs, which do not call Run).
void ShutDownApplication();
