// The library's own view of its controls: the state behind TControl, TTimer and
// TApplication, and the helpers the control units share.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "ControlState.h"
#include "Controls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "TimerState.h"

class TButton;
class TForm;

// How a control's colour shows on its widget.
enum class ColorUse {
    Background, // the Window role, painted (labels that are not transparent, panels, forms)
    Base,       // the Base role (edit boxes)
    None,       // the style's own (buttons)
};

struct TControl::Impl : ControlState {
    Impl(QWidget* aWidget, bool aWindowed, ColorUse aColorUse)
        : widget(aWidget), windowed(aWindowed), colorUse(aColorUse) {}

    std::unique_ptr<QWidget> widget;
    const bool windowed;
    const ColorUse colorUse;
    bool isForm = false;
    QSize designedSize; // a form's client size when not maximised

    bool clickFocus = false; // takes the focus by a click even when not a tab stop
};

struct TTimer::Impl : TimerState {
    QTimer timer;
    std::unique_ptr<QObject> dueTicks; // receives a due tick once the queue holds nothing else
};

struct TApplication::Impl {
    int argc = 0; // QApplication keeps a reference to it
    char** argv = nullptr;
    String programPath;
    String title;
    bool titleSet = false;
    std::unique_ptr<QApplication> ownQtApplication;
    TForm* mainForm = nullptr;
    bool running = false;
    bool mainFormClosed = false;

    // Destroys the windows while the QApplication still exists, then the QApplication.
    void EndQt(TApplication& application) {
        while (application.ComponentCount() > 0)
            delete application.Components(application.ComponentCount() - 1);
        mainForm = nullptr;
        ownQtApplication.reset();
    }
};

// The library's access to the private side of its components.
struct VclInternals {
    static TControl::Impl& Of(const TControl& control) { return *control.impl_; }
    static TTimer::Impl& Of(const TTimer& timer) { return *timer.impl_; }
    // The state of a new control with a new widget of class Widget; raises Exception when
    // there is no application object to show widgets (Application->Initialize() not called).
    template <class Widget, class... Args>
    static std::unique_ptr<TControl::Impl> MakeImpl(bool windowed, ColorUse colorUse,
                                                    Args&&... args) {
        RequireApplication();
        auto widget = std::make_unique<Widget>(std::forward<Args>(args)...);
        auto impl = std::make_unique<TControl::Impl>(widget.get(), windowed, colorUse);
        widget.release();
        return impl;
    }
    static void RequireApplication();

    // Applies the font, colours and reading order in effect to the control's widget and to
    // those of the controls on it that take them from it.
    static void ApplyFont(TControl& control);
    static void ApplyColors(TControl& control);
    static void ApplyBiDiMode(TControl& control);
    // Rebuilds Qt's focus chain of the window that holds the control from the tab orders.
    static void RebuildTabChain(TControl& control);
    // The control's place in its parent's tab order changed.
    static void TabOrderChanged(TControl& control) { RebuildTabChain(control); }
    // The windowed controls of the control's window in the order Tab visits them.
    static std::vector<TWinControl*> TabSequence(const TControl& root);
    // The first visible, enabled default (or cancel) button on the container, depth first.
    static TButton* FindButton(const TWinControl& container, bool defaultButton);
    // Whether the control's widget takes input.
    static bool WindowEnabled(const TControl& control) { return Of(control).widget->isEnabled(); }

    // The application's main-window bookkeeping, called by the form's window.
    static void FormClosed(TForm& form);
    static void FormStateChanged(TForm& form);
    // Destroys the application's windows, its QApplication and the application object.
    static void ShutDownApplication();
    // Runs the timer's handler, unless a box is open or the handler runs already.
    static void TimerTick(TTimer& timer);
};

// Text between the platform's UTF-8 strings and Qt's.
QString ToQString(const String& text);
String FromQString(const QString& text);

// Whether the application reads right to left (then right-to-left bidi modes apply).
bool SystemReadsRightToLeft();
