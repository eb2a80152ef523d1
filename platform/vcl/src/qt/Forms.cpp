#include "Forms.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <climits>
#include <cstdio>
#include <unistd.h>

#include "DisplayProbe.h"
#include "ErrorText.h"
#include "EventLoop.h"
#include "MessageBoxes.h"
#include "StdCtrls.hpp"
#include "SysUtils.hpp"
#include "VclWidgets.h"

TApplication* Application = nullptr;

namespace {

// How long a window of fixed size waits before it undoes a size it did not ask for: a window
// manager may announce the maximised state just after the new size.
constexpr int kSizeRefusalDelayMs = 100;

// The window of a form: it presses the default and cancel buttons, reports its closing, and
// keeps a fixed size against the window manager's resizing (see TForm::ApplySizeRule).
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* owner) : form(owner) {
        sizeCheck.setSingleShot(true);
        sizeCheck.setInterval(kSizeRefusalDelayMs);
        QObject::connect(&sizeCheck, &QTimer::timeout, [this] {
            if (form != nullptr)
                VclInternals::FormStateChanged(*form);
        });
    }

    TForm* form; // null once the form is being destroyed

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (form != nullptr && (enter || key == Qt::Key_Escape)) {
            // Keys reach the window only when the focused control does not use them: Enter in
            // an edit box, Esc anywhere; Enter in a multi-line box starts a line instead.
            if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); enter && focused) {
                focused->click();
                return;
            }
            if (TButton* button = VclInternals::FindButton(*form, enter)) {
                static_cast<QPushButton&>(*VclInternals::Of(*button).widget).click();
                return;
            }
        }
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
            sizeCheck.start();
    }

    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && form != nullptr)
            VclInternals::FormStateChanged(*form);
    }

private:
    QTimer sizeCheck;
};

FormWidget& FormWidgetOf(const TForm& form) {
    return static_cast<FormWidget&>(*VclInternals::Of(form).widget);
}

void ResizeWindow(QWidget& window, int width, int height) {
    window.resize(std::max(width, 0), std::max(height, 0));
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

namespace {

// The application object of the process, made by Startup.
std::unique_ptr<TApplication>& ApplicationObject() {
    static std::unique_ptr<TApplication> object;
    return object;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner, VclInternals::MakeImpl<FormWidget>(true, ColorUse::Background, this)) {
    Impl& impl = VclInternals::Of(*this);
    impl.isForm = true;
    impl.visible = false;
    impl.color = clBtnFace;
    impl.parentColor = false;
    impl.parentFont = false; // impl.font is TFont{}
    VclInternals::ApplyFont(*this);
    VclInternals::ApplyColors(*this);
    ResizeWindow(*impl.widget, 320, 240);
    impl.designedSize = impl.widget->size();
}

TForm::~TForm() {
    FormWidgetOf(*this).form = nullptr;
    if (Application != nullptr && Application->impl_->mainForm == this) {
        Application->impl_->mainForm = nullptr;
        if (Application->impl_->running)
            QCoreApplication::exit(0);
    }
}

void TForm::SetCaption(const String& ACaption) {
    VclInternals::Of(*this).widget->setWindowTitle(ToQString(ACaption));
}

String TForm::Caption() const {
    return FromQString(VclInternals::Of(*this).widget->windowTitle());
}

void TForm::SetClientWidth(int AWidth) {
    Impl& impl = VclInternals::Of(*this);
    ResizeWindow(*impl.widget, AWidth, impl.designedSize.height());
    BoundsChanged();
}

int TForm::ClientWidth() const {
    return Width();
}

void TForm::SetClientHeight(int AHeight) {
    Impl& impl = VclInternals::Of(*this);
    ResizeWindow(*impl.widget, impl.designedSize.width(), AHeight);
    BoundsChanged();
}

int TForm::ClientHeight() const {
    return Height();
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
    QWidget& window = *VclInternals::Of(*this).widget;
    const bool shown = window.isVisible();
    window.setWindowFlags(flags); // hides a shown window
    ApplySizeRule();
    if (shown)
        window.show();
}

namespace {

// The icon a form names by its picture's file name ("pingmon.xpm"): the desktop's icon theme
// knows it by the name without the extension ("pingmon"), and the program carries the same
// pictures at several sizes in its resources under ":/icons/pingmon/", for a copy whose icon
// no theme holds. Null when neither has it.
QIcon IconNamed(const QString& pictureName) {
    const QString name = QFileInfo(pictureName).completeBaseName();
    if (name.isEmpty())
        return {};
    QIcon resourceIcon;
    const QDir resources(QStringLiteral(":/icons/") + name);
    for (const QFileInfo& picture : resources.entryInfoList(QDir::Files))
        resourceIcon.addFile(picture.filePath());
    return QIcon::fromTheme(name, resourceIcon);
}

} // namespace

void TForm::SetIcon(const String& pictureName) {
    const QIcon icon = IconNamed(ToQString(pictureName));
    if (icon.isNull())
        return;
    VclInternals::Of(*this).widget->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void TForm::Show() {
    Impl& impl = VclInternals::Of(*this);
    QWidget& window = *impl.widget;
    if (!window.isVisible()) {
        switch (position_) {
        case poDesigned:
            break; // at Left, Top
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
    impl.visible = true;
    const bool wasShown = window.isVisible();
    window.show();
    if (wasShown)
        window.raise(); // a new window comes up in front anyway
    window.activateWindow();
    if (window.focusWidget() == nullptr) {
        for (TWinControl* control : VclInternals::TabSequence(*this)) {
            QWidget& candidate = *VclInternals::Of(*control).widget;
            if (control->TabStop() && candidate.isVisibleTo(&window) && candidate.isEnabled()) {
                candidate.setFocus(Qt::ActiveWindowFocusReason);
                break;
            }
        }
    }
}

void TForm::Close() {
    VclInternals::Of(*this).widget->close();
}

void TForm::BoundsChanged() {
    Impl& impl = VclInternals::Of(*this);
    impl.designedSize = impl.widget->size();
    ApplySizeRule();
}

// A window of fixed size declares no size limits to the window manager: window managers
// (openbox, GNOME's, KDE's) never maximise a window whose least and greatest sizes are equal.
// It refuses every other size itself instead, when not maximised: a drag of its border is
// undone, and restoring gives the designed size back. Maximised or full screen, its client
// area grows and its controls keep their places and sizes.
void TForm::ApplySizeRule() {
    Impl& impl = VclInternals::Of(*this);
    QWidget& window = *impl.widget;
    const bool enlarged =
        (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
    if (borderStyle_ != bsSizeable && !enlarged && window.size() != impl.designedSize)
        window.resize(impl.designedSize);
}

void VclInternals::FormClosed(TForm& form) {
    Of(form).visible = false;
    if (Application != nullptr && Application->impl_->mainForm == &form) {
        Application->impl_->mainFormClosed = true;
        if (Application->impl_->running)
            QCoreApplication::exit(0);
    }
}

void VclInternals::FormStateChanged(TForm& form) {
    form.ApplySizeRule();
}

// ---------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication(int argc, char** argv)
    : TComponent(nullptr), impl_(std::make_unique<Impl>()) {
    impl_->argc = argc;
    impl_->argv = argv;
    impl_->programPath = ProgramPath(argc, argv);
}

TApplication::~TApplication() {
    impl_->EndQt(*this);
    if (Application == this)
        Application = nullptr;
}

void TApplication::Startup(int argc, char** argv) {
    std::unique_ptr<TApplication>& object = ApplicationObject();
    if (object)
        return;
    object.reset(new TApplication(argc, argv));
    Application = object.get();
    platform::setErrorReport([](std::exception_ptr error) {
        if (Application != nullptr)
            Application->ShowException(error);
        else
            std::fprintf(stderr, "%s\n", WithFullStop(ErrorMessage(error)).c_str());
    });
}

void TApplication::Initialize() {
    if (QCoreApplication::instance() != nullptr) {
        if (QtApplication() == nullptr)
            throw Exception("The application has no windows: a QCoreApplication exists already");
        return; // made by the program itself
    }
    const String problem = DisplayProblem(impl_->argc, impl_->argv);
    if (!problem.empty())
        throw Exception("Cannot open the display: " + problem);
    impl_->ownQtApplication = std::make_unique<QApplication>(impl_->argc, impl_->argv);
    // Qt's own texts (the edits' context menus, the boxes' buttons) in the desktop's language,
    // where Qt's translations for it are installed; English otherwise.
    auto* qtTexts = new QTranslator(impl_->ownQtApplication.get());
    if (qtTexts->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    // The main window's closing ends the loop, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::FormCreated(TForm* form) {
    if (impl_->mainForm == nullptr)
        impl_->mainForm = form;
}

void TApplication::Run() {
    if (QtApplication() == nullptr)
        throw Exception("The application cannot run: Application->Initialize() was not called");
    if (impl_->mainForm != nullptr) {
        impl_->mainFormClosed = false;
        impl_->mainForm->Show();
        impl_->running = true;
        if (!impl_->mainFormClosed)
            QApplication::exec();
        impl_->running = false;
        delete impl_->mainForm; // clears mainForm
    }
    impl_->EndQt(*this);
}

void TApplication::ShowException(std::exception_ptr error) {
    ShowMessageBox(Title(), WithFullStop(ErrorMessage(error)), QMessageBox::Critical);
}

int TApplication::ShowStartupError(std::exception_ptr error) {
    try {
        const String path = impl_->programPath;
        const String text = StartupErrorText(error, path.substr(path.find_last_of('/') + 1));
        if (QtApplication() != nullptr)
            ShowMessageBox("Application Error", text, QMessageBox::Critical);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
        impl_->EndQt(*this);
    } catch (...) {
        std::fprintf(stderr, "Application Error: %s\n", ErrorMessage(error).c_str());
    }
    return 1;
}

void VclInternals::ShutDownApplication() {
    ApplicationObject().reset();
    Application = nullptr;
    platform::setErrorReport({});
}
