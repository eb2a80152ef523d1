// The forms and the application object over Qt. Places and sizes are logical pixels: on a
// screen of another resolution than 96 pixels per inch, Qt's high-DPI scaling enlarges the
// whole window, fonts included, by the screen's ratio to 96 (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS or the desktop's setting).
#include "Forms.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMoveEvent>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <climits>
#include <cstdio>
#include <unistd.h>

#include "DisplayProbe.h"
#include "EventLoop.h"
#include "FixedLook.h"
#include "FrameHints.h"
#include "PictureIcon.h"
#include "Placement.h"
#include "Scaling.h"
#include "SysUtils.hpp"
#include "VclQt.h"
#include "VclWidgets.h"

namespace {

bool SizeToRefuse(const TForm& form);
void ApplySizeRule(TForm& form);
void MoveIntoWorkArea(QWidget& window);

// How long a window of fixed size waits before it undoes a size it did not ask for: a window
// manager may announce the maximised state just after the new size. It asks again at that
// interval while the size stays, for as many times: a window manager may answer no request
// while it resizes the window (metacity, during a drag of the border) and tell the window
// nothing when it has done; one that never gives the size back is left alone then.
constexpr int kSizeRefusalDelayMs = 100;
constexpr int kSizeRefusalTries = 300;
// How long a window waits for the window manager to frame it anew after its hints changed.
constexpr int kReframeDelayMs = 200;

// The window of a form: it presses the default and cancel buttons, reports its closing, and
// keeps a fixed size against the window manager's resizing (see TForm::ApplySizeRule).
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* owner) : form(owner) {
        sizeCheck.setSingleShot(true);
        sizeCheck.setInterval(kSizeRefusalDelayMs);
        QObject::connect(&sizeCheck, &QTimer::timeout, [this] {
            if (form == nullptr || !SizeToRefuse(*form))
                return;
            // While a button is held a drag of the border may still be under way.
            if (!PointerButtonHeld(*this))
                ApplySizeRule(*form);
            if (--sizeTriesLeft > 0)
                sizeCheck.start();
        });
        reframing.setSingleShot(true);
        reframing.setInterval(kReframeDelayMs);
        QObject::connect(&reframing, &QTimer::timeout, [this] { PlaceNow(); });
    }

    TForm* form; // null once the form is being destroyed
    // Shown the first time at its own place: it is moved into the work area once more when
    // the window manager has framed it, since only then are the frame's widths known.
    bool placeOnceFramed = false;
    // Shown with a fixed frame: once framed, the window manager's allowed actions tell whether
    // it keeps maximising without resizing (FrameHints.h).
    bool askWhatFrameAllows = false;

    // The window's icon, given to the window manager once the window has been painted the
    // first time: decoding the pictures (and loading Qt's image format plugins) is then off
    // the way to the first paint.
    void SetIcon(const QIcon& icon) {
        icon_ = icon;
        if (painted_)
            ApplyIcon();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (!painted_) {
            painted_ = true;
            if (!icon_.isNull())
                QMetaObject::invokeMethod(
                    this, [this] { ApplyIcon(); }, Qt::QueuedConnection);
        }
    }

    // Keys reach the window only when the focused control does not use them: Enter in an
    // edit box or on a button, Esc anywhere (a multi-line box keeps Enter for a new line).
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
        if (form != nullptr && plain && (enter || key == Qt::Key_Escape) &&
            VclInternals::DialogKeyPressed(*form, enter))
            return;
        QWidget::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (form != nullptr)
            VclInternals::FormClosed(*form);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (form != nullptr)
            CheckSizeSoon();
        PlaceOnceFramed();
    }

    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        PlaceOnceFramed();
    }

    // A restore is announced before the window manager gives the window its old place back:
    // a size undone at once would go out with the maximised place and move the window there.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && form != nullptr)
            CheckSizeSoon();
    }

private:
    void CheckSizeSoon() {
        sizeTriesLeft = kSizeRefusalTries;
        sizeCheck.start();
    }

    void PlaceOnceFramed() {
        if (frameGeometry().size() == size() || reframing.isActive())
            return;
        if (askWhatFrameAllows) {
            askWhatFrameAllows = false;
            if (!KeepMaximising(*this)) {
                // The window manager frames it once more (openbox adds its resize handle):
                // placed from the new frame's widths.
                reframing.start();
                return;
            }
        }
        PlaceNow();
    }

    void PlaceNow() {
        if (!placeOnceFramed)
            return;
        placeOnceFramed = false;
        // A move would take a window the user has maximised meanwhile out of that state.
        if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0)
            MoveIntoWorkArea(*this);
    }

    void ApplyIcon() {
        setWindowIcon(icon_);
        QApplication::setWindowIcon(icon_);
    }

    QTimer sizeCheck;
    int sizeTriesLeft = 0;
    QTimer reframing;
    QIcon icon_;
    bool painted_ = false;
};

FormWidget& FormWidgetOf(const TForm& form) {
    return static_cast<FormWidget&>(WidgetOf(form));
}

// Whether the window has a size that ApplySizeRule undoes.
bool SizeToRefuse(const TForm& form) {
    const ControlPeer& peer = VclInternals::Of(form);
    const QWidget& window = *peer.widget;
    const bool enlarged =
        (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
    return form.BorderStyle() != bsSizeable && !enlarged && window.size() != peer.designedSize;
}

// A window of fixed size declares no size limits to the window manager: window managers
// (openbox, GNOME's, KDE's) never maximise a window whose least and greatest sizes are equal.
// Its Motif hints leave resizing out where the window manager still maximises it then
// (FrameHints.h). Where it may still be resized it refuses every other size itself, when not
// maximised: a drag of its border is undone once the drag ends (asking for the size alone,
// never a place), and restoring gives the designed size back. Maximised or full screen, its
// client area grows and its controls keep their places and sizes.
void ApplySizeRule(TForm& form) {
    if (!SizeToRefuse(form))
        return;
    ControlPeer& peer = VclInternals::Of(form);
    QWidget& window = *peer.widget;
    if (window.isVisible())
        RequestClientSize(window, peer.designedSize);
    else
        window.resize(peer.designedSize);
}

// Moves the window's frame into the work area of the screen its top-left corner lies on (the
// primary screen where none holds it), by just enough (Placement.h). Before the window manager
// has framed it the frame is the client area alone.
void MoveIntoWorkArea(QWidget& window) {
    const std::optional<QMargins> widths = FrameWidths(window);
    const QRect frame = widths ? QRect(window.mapToGlobal(QPoint(0, 0)), window.size()) + *widths
                               : window.frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const DesktopPoint placed =
        PlaceInWorkArea({frame.x(), frame.y(), frame.width(), frame.height()},
                        {area.x(), area.y(), area.width(), area.height()});
    if (QPoint(placed.x, placed.y) != frame.topLeft())
        window.move(placed.x, placed.y);
}

String ProgramPath(int argc, char** argv) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0)
        return String(path, static_cast<std::size_t>(length));
    return argc > 0 && argv[0] != nullptr ? String(argv[0]) : String();
}

QApplication* QtApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

} // namespace

// ---------------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner, MakePeer<FormWidget>(true, ColorUse::Background, this)) {
    VclInternals::SetUpNewForm(*this);
}

// Places and font heights are Qt's logical pixels, which Qt itself scales to the screen (its
// device pixel ratio): to the library the screen always has the design's resolution.
int VclInternals::PixelsPerInch() {
    return kDesignPixelsPerInch;
}

int VclInternals::TextHeight(const TFont& font) {
    return QFontMetrics(QFontOf(font)).height();
}

void VclInternals::FormDestroying(TForm& form) {
    FormWidgetOf(form).form = nullptr;
}

void VclInternals::SizeClientArea(TForm& form, int width, int height) {
    const QSize designed = Of(form).designedSize;
    WidgetOf(form).resize(width >= 0 ? width : std::max(designed.width(), 0),
                          height >= 0 ? height : std::max(designed.height(), 0));
    form.BoundsChanged();
}

void TForm::SetBorderStyle(TFormBorderStyle AStyle) {
    borderStyle_ = AStyle;
    Qt::WindowFlags flags = Qt::Window;
    switch (AStyle) {
    case bsNone:
        flags |= Qt::FramelessWindowHint;
        break;
    case bsSingle:
    case bsSizeable:
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint;
        break;
    case bsDialog:
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        break;
    }
    QWidget& window = WidgetOf(*this);
    const bool shown = window.isVisible();
    window.setWindowFlags(flags); // hides a shown window
    if (AStyle == bsSizeable)
        OfferResize(window); // Qt keeps the hints of a fixed frame: its flags are the same
    ApplySizeRule(*this);
    if (shown)
        window.show();
}

namespace {

// The icon a form names by its picture's file name ("pingmon.xpm"): the program carries
// pictures of it at several sizes in its resources under ":/icons/pingmon/", the same the
// desktop's icon theme holds installed under the name without the extension ("pingmon").
// The program's own come first: the theme is asked (and its index read) only for a name the
// program carries no pictures of. Null when neither has it. It becomes the application's
// icon too.
QIcon IconNamed(const QString& pictureName) {
    const QString name = QFileInfo(pictureName).completeBaseName();
    if (name.isEmpty())
        return {};
    QStringList pictures;
    const QDir resources(QStringLiteral(":/icons/") + name);
    for (const QFileInfo& picture : resources.entryInfoList(QDir::Files))
        pictures.append(picture.filePath());
    const QIcon own = PictureIcon(pictures);
    return own.isNull() ? QIcon::fromTheme(name) : own;
}

} // namespace

void TForm::SetIcon(const String& pictureName) {
    const QIcon icon = IconNamed(ToQString(pictureName));
    if (!icon.isNull())
        FormWidgetOf(*this).SetIcon(icon);
}

void TForm::Show() {
    ControlPeer& peer = VclInternals::Of(*this);
    QWidget& window = *peer.widget;
    if (!window.isVisible()) {
        VclInternals::NameControlsByCaptions(*this);
        switch (position_) {
        case poDesigned:
            // At Left, Top where it fits the screen's work area.
            MoveIntoWorkArea(window);
            FormWidgetOf(*this).placeOnceFramed = true;
            break;
        case poDefault:
            window.setAttribute(Qt::WA_Moved, false);
            break;
        case poScreenCenter:
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect frame = window.frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                window.move(frame.topLeft());
            }
            break;
        }
    }
    peer.visible = true;
    const bool wasShown = window.isVisible();
    // A dialog's frame keeps Qt's hints: these offer the title bar's three buttons.
    if (!wasShown && borderStyle_ == bsSingle) {
        OfferNoResize(window);
        FormWidgetOf(*this).askWhatFrameAllows = true;
    }
    window.show();
    if (wasShown)
        window.raise(); // a new window comes up in front anyway
    window.activateWindow();
    if (window.focusWidget() == nullptr)
        if (TWinControl* target = VclInternals::FirstFocusTarget(*this))
            WidgetOf(*target).setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::Close() {
    WidgetOf(*this).close();
}

void TForm::BoundsChanged() {
    ControlPeer& peer = VclInternals::Of(*this);
    peer.designedSize = peer.widget->size();
    ApplySizeRule(*this);
}

// ---------------------------------------------------------------------------------------
// TApplication

std::unique_ptr<TApplication::Impl> VclInternals::NewApplicationState(int argc, char** argv) {
    auto peer = std::make_unique<ApplicationPeer>();
    peer->argc = argc;
    peer->argv = argv;
    peer->programPath = ProgramPath(argc, argv);
    return peer;
}

void VclInternals::ConnectErrorReport(bool connect) {
    platform::setErrorReport(connect ? platform::ErrorReport(ReportError)
                                     : platform::ErrorReport());
}

// No display can be opened when no X11 display (DISPLAY) or Wayland display (WAYLAND_DISPLAY)
// can be reached and no display-less Qt platform is chosen (see DisplayProblem).
void TApplication::Initialize() {
    if (QCoreApplication::instance() != nullptr) {
        if (QtApplication() == nullptr)
            throw Exception("The application has no windows: a QCoreApplication exists already");
        return; // made by the program itself
    }
    ApplicationPeer& peer = VclInternals::Of(*this);
    peer.ownQtApplication = OpenDisplay(peer.argc, peer.argv);
    // Qt's own texts (the edits' context menus, the boxes' buttons) in the desktop's language,
    // where Qt's translations for it are installed; English otherwise.
    auto* qtTexts = new QTranslator(peer.ownQtApplication.get());
    if (qtTexts->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    // The main window's closing ends the loop, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);
    UseFixedLook();
}

bool VclInternals::DisplayOpen(const TApplication&) {
    return QtApplication() != nullptr;
}

void VclInternals::RunLoop() {
    QApplication::exec();
}

void VclInternals::QuitLoop() {
    QCoreApplication::exit(0);
}

void VclInternals::CloseDisplay(TApplication& application) {
    Of(application).ownQtApplication.reset();
}

void VclInternals::ShowStartupErrorBox(const String& text) {
    if (QtApplication() != nullptr)
        ShowMessageBox("Application Error", text, BoxIcon::Error);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}
