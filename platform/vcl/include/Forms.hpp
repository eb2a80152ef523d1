// Top-level windows and the application object.
#pragma once

#include <exception>
#include <memory>
#include <type_traits>

#include "Controls.hpp"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TPosition { poDesigned, poDefault, poScreenCenter };

// A top-level window. Left and Top place its frame in desktop coordinates; Width and Height
// are those of its client area (the frame belongs to the desktop's window manager), so
// ClientWidth is Width. It never shows scroll bars: a control reaching past the client area
// is cut off. Its font defaults to TFont{} and its colour to clBtnFace, of its own.
//
// A form is designed at 96 pixels per inch, where its font has a text height of 13 (that of
// the default font). On a screen of another resolution the form CreateForm made is shown
// scaled to it, its font, its controls' places and sizes and their fonts; each back end's
// Forms.cpp says how it scales.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    void SetCaption(const String& ACaption);
    String Caption() const;
    void SetClientWidth(int AWidth);
    int ClientWidth() const;
    void SetClientHeight(int AHeight);
    int ClientHeight() const;
    // bsSingle and bsDialog: fixed size, not resizable by the border;
    // a bsSingle window keeps its maximise button, and when maximised its client area grows
    // while the controls keep their places and sizes; restored, it has its designed size
    // again. bsSizeable (the default): resizable. bsNone: no frame, fixed size.
    void SetBorderStyle(TFormBorderStyle AStyle);
    TFormBorderStyle BorderStyle() const;
    // poDesigned (the default): opens at Left, Top. poDefault: where the window manager
    // places it. poScreenCenter: centred on the screen.
    void SetPosition(TPosition APosition);
    // The icon named by its picture's file name without the extension ("pingmon.xpm" names
    // "pingmon"), as the desktop or the program's own resources hold it; it becomes the
    // window's icon. No file beside the executable is read. A name that none of them holds
    // leaves the icon as it was.
    void SetIcon(const String& pictureName);

    // Shows the window and activates it; the focus goes to the first control in tab order
    // unless a control already has it.
    void Show();
    // Hides the window; closing the application's main window ends Application->Run().
    void Close();

protected:
    void BoundsChanged() override;

private:
    friend struct VclInternals;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
};

// The application object. The program's main makes it with TApplication::Startup(argc, argv)
// and then, inside a try block, calls Initialize(), CreateForm<TForm1>(&Form1) and Run();
// an error escaping them goes to ShowStartupError(std::current_exception()), whose result is
// the exit code.
class TApplication : public TComponent {
public:
    // Makes the application object (Application) from the program's arguments, which must
    // live as long as the program; opens no window and never fails. It installs
    // ShowException as the error report for everything the event loop calls. A second call
    // changes nothing.
    static void Startup(int argc, char** argv);
    ~TApplication() override;

    // Connects to the display. Raises Exception when no display can be opened.
    void Initialize();

    // Makes a window of class T owned by the application, scales it to the screen's
    // resolution (TForm) and stores it in *reference; the first one made becomes the main
    // window.
    template <class T>
    void CreateForm(T** reference) {
        static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes windows");
        T* form = new T(this);
        *reference = form;
        FormCreated(form);
    }

    // Shows the main window and runs the event loop until it is closed; then destroys the
    // main window, the application's other windows, and the connection to the display.
    void Run();

    TForm* MainForm() const;

    // The program file's name without its folder, cut at its first '.', every letter after
    // the first in lower case ("/usr/bin/PingMon.bin" gives "Pingmon"); SetTitle replaces it.
    String Title() const;
    void SetTitle(const String& ATitle);

    // The default error report: a modal box captioned Title() with the error icon, one OK
    // button and the error's message, with a '.' added when its last character sorts after
    // '.'. Without a display the text goes to standard error.
    void ShowException(std::exception_ptr error);

    // Reports an error that ended the start-up: a box captioned "Application Error" saying
    // "Exception <class> in module <program file> at <address>.\n<message>." (the address is
    // that of the exception object, its low 32 bits in 8 hex digits); without a display the
    // same text goes to standard error. Returns the program's exit code, 1.
    int ShowStartupError(std::exception_ptr error);

    struct Impl;

private:
    TApplication(int argc, char** argv);
    void FormCreated(TForm* form);
    friend struct VclInternals;
    std::unique_ptr<Impl> impl_;
};

// The application object made by TApplication::Startup; null before.
extern TApplication* Application;
