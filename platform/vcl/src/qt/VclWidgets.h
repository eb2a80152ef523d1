// The Qt back end's own view of its components: the widgets and countdowns behind the shared
// state (Backend.h), and the helpers its units share.
#pragma once

#include <QApplication>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>

#include "Backend.h"

// How a control's colour shows on its widget.
enum class ColorUse {
    Background, // the Window role, painted (labels that are not transparent, panels, forms)
    Base,       // the Base role (edit boxes)
    None,       // the style's own (buttons)
};

struct ControlPeer : TControl::Impl {
    ControlPeer(QWidget* aWidget, bool aWindowed, ColorUse aColorUse)
        : Impl(aWindowed), widget(aWidget), colorUse(aColorUse) {}

    std::unique_ptr<QWidget> widget;
    const ColorUse colorUse;
    QSize designedSize; // a form's client size when not maximised

    bool clickFocus = false; // takes the focus by a click even when not a tab stop
};

struct TimerPeer : TTimer::Impl {
    QTimer timer;
    std::unique_ptr<QObject> dueTicks; // receives a due tick once the queue holds nothing else
};

struct ApplicationPeer : TApplication::Impl {
    int argc = 0; // QApplication keeps a reference to it
    char** argv = nullptr;
    std::unique_ptr<QApplication> ownQtApplication;
};

// Raises Exception when there is no application object to show widgets
// (Application->Initialize() not called).
void RequireApplication();

// The state of a new control with a new widget of class Widget; raises Exception as
// RequireApplication does.
template <class Widget, class... Args>
std::unique_ptr<TControl::Impl> MakePeer(bool windowed, ColorUse colorUse, Args&&... args) {
    RequireApplication();
    auto widget = std::make_unique<Widget>(std::forward<Args>(args)...);
    auto peer = std::make_unique<ControlPeer>(widget.get(), windowed, colorUse);
    widget.release();
    return peer;
}

// The control's widget.
inline QWidget& WidgetOf(const TControl& control) {
    return *VclInternals::Of(control).widget;
}

// Text between the platform's UTF-8 strings and Qt's.
QString ToQString(const String& text);
String FromQString(const QString& text);
