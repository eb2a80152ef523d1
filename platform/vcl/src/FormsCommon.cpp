// What the application object and the form do the same on every back end: the application's
// life from Startup to the end of Run, its main form, title and error reports, and the form's
// caption, border style and position as recorded.
#include "Forms.hpp"

#include <algorithm>
#include <cstdio>

#include "Backend.h"
#include "ErrorText.h"
#include "Scaling.h"
#include "SysUtils.hpp"

TApplication* Application = nullptr;

namespace {

// The application object of the process, made by Startup.
std::unique_ptr<TApplication>& ApplicationObject() {
    static std::unique_ptr<TApplication> object;
    return object;
}

// Destroys the application's windows (and its other components), the most recently made
// first, then what Initialize opened.
void EndApplication(TApplication& application) {
    while (application.ComponentCount() > 0)
        delete application.Components(application.ComponentCount() - 1);
    VclInternals::State(application).mainForm = nullptr;
    VclInternals::CloseDisplay(application);
}

// Scales the controls on the parent and, the same way, those on each of them.
void ScaleControls(const TWinControl& parent, ScaleRatio ratio) {
    for (TControl* control : VclInternals::State(parent).children) {
        control->SetBounds(ratio.Apply(control->Left()), ratio.Apply(control->Top()),
                           ratio.Apply(control->Width()), ratio.Apply(control->Height()));
        if (!control->ParentFont()) {
            TFont font = control->Font();
            font.Height = ScaledFontHeight(font.Height, ratio);
            control->SetFont(font);
        }
        if (VclInternals::State(*control).windowed)
            ScaleControls(static_cast<const TWinControl&>(*control), ratio);
    }
}

} // namespace

// The controls follow the text as the system draws it: a face of fixed sizes grows in steps,
// and the captions have to fit. A font that cannot be measured leaves them as designed.
ScaleRatio VclInternals::ControlScale(const TForm& form) {
    if (PixelsPerInch() == kDesignPixelsPerInch)
        return {};
    const int textHeight = TextHeight(form.Font());
    return textHeight > 0 ? TextHeightRatio(textHeight) : ScaleRatio{};
}

void VclInternals::ScaleToScreen(TForm& form) {
    const int pixelsPerInch = PixelsPerInch();
    if (pixelsPerInch == kDesignPixelsPerInch)
        return;
    TFont font = form.Font();
    font.Height = ScaledFontHeight(font.Height, ResolutionRatio(pixelsPerInch));
    form.SetFont(font);
    const ScaleRatio ratio = ControlScale(form);
    if (ratio.IsIdentity())
        return;
    ScaleControls(form, ratio);
    form.SetBounds(form.Left(), form.Top(), ratio.Apply(form.ClientWidth()),
                   ratio.Apply(form.ClientHeight()));
}

void ReportError(std::exception_ptr error) noexcept {
    try {
        if (Application != nullptr)
            Application->ShowException(error);
        else
            std::fprintf(stderr, "%s\n", WithFullStop(ErrorMessage(error)).c_str());
    } catch (...) {
        // A report that fails itself has nowhere left to go.
    }
}

void ShutDownApplication() {
    ApplicationObject().reset();
    Application = nullptr;
    VclInternals::ConnectErrorReport(false);
}

// ---------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication(int argc, char** argv)
    : TComponent(nullptr), impl_(VclInternals::NewApplicationState(argc, argv)) {}

TApplication::~TApplication() {
    EndApplication(*this);
    if (Application == this)
        Application = nullptr;
}

void TApplication::Startup(int argc, char** argv) {
    std::unique_ptr<TApplication>& object = ApplicationObject();
    if (object)
        return;
    object.reset(new TApplication(argc, argv));
    Application = object.get();
    VclInternals::ConnectErrorReport(true);
}

void TApplication::FormCreated(TForm* form) {
    VclInternals::ScaleToScreen(*form);
    if (impl_->mainForm == nullptr)
        impl_->mainForm = form;
}

void TApplication::Run() {
    if (!VclInternals::DisplayOpen(*this))
        throw Exception("The application cannot run: Application->Initialize() was not called");
    if (impl_->mainForm != nullptr) {
        impl_->mainFormClosed = false;
        impl_->mainForm->Show();
        impl_->running = true;
        // Closing (or destroying) the main window ends the loop; a main window closed while
        // it was shown never starts it.
        if (!impl_->mainFormClosed)
            VclInternals::RunLoop();
        impl_->running = false;
        delete impl_->mainForm; // clears mainForm
    }
    EndApplication(*this);
}

TForm* TApplication::MainForm() const {
    return impl_->mainForm;
}

String TApplication::Title() const {
    return impl_->titleSet ? impl_->title : DefaultTitle(impl_->programPath);
}

void TApplication::SetTitle(const String& ATitle) {
    impl_->title = ATitle;
    impl_->titleSet = true;
}

void TApplication::ShowException(std::exception_ptr error) {
    ShowMessageBox(Title(), WithFullStop(ErrorMessage(error)), BoxIcon::Error);
}

int TApplication::ShowStartupError(std::exception_ptr error) {
    try {
        const String path = impl_->programPath;
        VclInternals::ShowStartupErrorBox(
            StartupErrorText(error, path.substr(path.find_last_of('/') + 1)));
        EndApplication(*this);
    } catch (...) {
        std::fprintf(stderr, "Application Error: %s\n", ErrorMessage(error).c_str());
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// TForm

namespace {

constexpr int kNewFormClientWidth = 320;
constexpr int kNewFormClientHeight = 240;

} // namespace

void VclInternals::SetUpNewForm(TForm& form) {
    TControl::Impl& state = State(form);
    state.isForm = true;
    state.visible = false;
    state.color = clBtnFace;
    state.parentColor = false;
    state.parentFont = false; // its font is TFont{}
    ApplyFont(form);
    ApplyColors(form);
    SizeClientArea(form, kNewFormClientWidth, kNewFormClientHeight);
}

void TForm::SetClientWidth(int AWidth) {
    VclInternals::SizeClientArea(*this, std::max(AWidth, 0), -1);
}

void TForm::SetClientHeight(int AHeight) {
    VclInternals::SizeClientArea(*this, -1, std::max(AHeight, 0));
}

TForm::~TForm() {
    VclInternals::FormDestroying(*this);
    if (Application == nullptr)
        return;
    TApplication::Impl& application = VclInternals::State(*Application);
    if (application.mainForm == this) {
        application.mainForm = nullptr;
        if (application.running)
            VclInternals::QuitLoop();
    }
}

void VclInternals::FormClosed(TForm& form) {
    State(form).visible = false;
    if (Application == nullptr)
        return;
    TApplication::Impl& application = State(*Application);
    if (application.mainForm == &form) {
        application.mainFormClosed = true;
        if (application.running)
            QuitLoop();
    }
}

void TForm::SetCaption(const String& ACaption) {
    VclInternals::SetControlText(*this, ACaption);
}

String TForm::Caption() const {
    return VclInternals::ControlText(*this);
}

int TForm::ClientWidth() const {
    return Width();
}

int TForm::ClientHeight() const {
    return Height();
}

TFormBorderStyle TForm::BorderStyle() const {
    return borderStyle_;
}

void TForm::SetPosition(TPosition APosition) {
    position_ = APosition;
}
