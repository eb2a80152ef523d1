#include "Forms.hpp"

#include <algorithm>
#include <cstdio>

#include "ErrorText.h"
#include "StdCtrls.hpp"
#include "SysUtils.hpp"
#include "VclWin32.h"

TApplication* Application = nullptr;

namespace {

// The application object of the process, made by Startup.
std::unique_ptr<TApplication>& ApplicationObject() {
    static std::unique_ptr<TApplication> object;
    return object;
}

String ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    String narrow = Narrow(path);
    std::replace(narrow.begin(), narrow.end(), '\\', '/');
    return narrow;
}

HWND WindowOf(const TControl& control) {
    return VclInternals::Of(control).window.Get();
}

DWORD StyleOf(TFormBorderStyle style) {
    switch (style) {
    case bsNone:
        return WS_POPUP | WS_CLIPCHILDREN;
    case bsSingle:
        // Fixed by its border, but it keeps the maximise button: maximised, its client area
        // grows and the controls keep their places.
        return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
               WS_CLIPCHILDREN;
    case bsDialog:
        return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    case bsSizeable:
    default:
        return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    }
}

HWND TopLevelOf(HWND window) {
    HWND root = GetAncestor(window, GA_ROOT);
    return root != nullptr ? root : window;
}

// What the library does with a key before the focused control sees it: Tab moves the
// focus through the tab order (also out of the rich edit), Enter presses the focused button
// or else the window's default button, Esc its cancel button. True when the key was used.
bool HandleDialogKey(const MSG& message) {
    if (message.message != WM_KEYDOWN)
        return false;
    HWND focused = message.hwnd;
    TControl* control = VclInternals::ControlOf(focused);
    if (control == nullptr)
        return false;
    auto* form = dynamic_cast<TForm*>(VclInternals::ControlOf(TopLevelOf(focused)));
    if (form == nullptr)
        return false;
    const bool control_down = GetKeyState(VK_CONTROL) < 0;
    const bool alt_down = GetKeyState(VK_MENU) < 0;
    if (control_down || alt_down)
        return false;
    const ControlKind kind = VclInternals::Of(*control).kind;
    switch (message.wParam) {
    case VK_TAB:
        return VclInternals::MoveFocus(focused, GetKeyState(VK_SHIFT) < 0);
    case VK_RETURN:
        if (kind == ControlKind::Button) {
            SendMessageW(focused, BM_CLICK, 0, 0);
            return true;
        }
        if (kind == ControlKind::RichEdit)
            return false; // a new line
        // An edit box has no use for Enter: without a default button it is swallowed.
        return VclInternals::PressButton(*form, true) || kind == ControlKind::Edit;
    case VK_ESCAPE:
        return VclInternals::PressButton(*form, false) || kind == ControlKind::Edit;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, VclInternals::MakeImpl(ControlKind::Form)) {
    Impl& impl = VclInternals::Of(*this);
    impl.visible = false;
    impl.color = clBtnFace;
    impl.parentColor = false;
    impl.parentFont = false; // impl.font is TFont{}
    VclInternals::ApplyFont(*this);
    VclInternals::ApplyColors(*this);
    SetBounds(0, 0, impl.clientWidth, impl.clientHeight);
}

TForm::~TForm() {
    if (Application != nullptr) {
        TApplication::Impl& app = VclInternals::Of(*Application);
        if (app.mainForm == this) {
            app.mainForm = nullptr;
            if (app.running)
                PostQuitMessage(0);
        }
    }
}

void TForm::SetCaption(const String& ACaption) {
    SetWindowTextW(WindowOf(*this), Widen(ACaption).c_str());
}

String TForm::Caption() const {
    HWND window = WindowOf(*this);
    const int length = GetWindowTextLengthW(window);
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    return Narrow(caption.data(), GetWindowTextW(window, caption.data(), length + 1));
}

void TForm::SetClientWidth(int AWidth) {
    const Impl& impl = VclInternals::Of(*this);
    SetBounds(Left(), Top(), AWidth, impl.clientHeight);
}

int TForm::ClientWidth() const {
    return Width();
}

void TForm::SetClientHeight(int AHeight) {
    const Impl& impl = VclInternals::Of(*this);
    SetBounds(Left(), Top(), impl.clientWidth, AHeight);
}

int TForm::ClientHeight() const {
    return Height();
}

void TForm::SetBorderStyle(TFormBorderStyle AStyle) {
    borderStyle_ = AStyle;
    HWND window = WindowOf(*this);
    const LONG_PTR visible = GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(StyleOf(AStyle)) | visible);
    // The system keeps drawing the old frame until told; the client area keeps its size.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    const Impl& impl = VclInternals::Of(*this);
    SetBounds(Left(), Top(), impl.clientWidth, impl.clientHeight);
}

void TForm::SetIcon(const String& pictureName) {
    // The icon is the program file's resource named after the picture's name without its
    // extension ("pingmon.xpm" gives PINGMON), at the sizes the system asks for.
    String name = pictureName.substr(pictureName.find_last_of("/\\") + 1);
    name = name.substr(0, name.find('.'));
    if (name.empty())
        return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring resource = Widen(name);
    const auto load = [&](int widthMetric, int heightMetric) {
        return static_cast<HICON>(LoadImageW(instance, resource.c_str(), IMAGE_ICON,
                                             GetSystemMetrics(widthMetric),
                                             GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
    };
    HICON big = load(SM_CXICON, SM_CYICON);
    if (big == nullptr)
        return; // a name the resources do not hold leaves the icon as it was
    HICON small = load(SM_CXSMICON, SM_CYSMICON);
    // Icons loaded from resources are shared and live as long as the program.
    SendMessageW(WindowOf(*this), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(WindowOf(*this), WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(small != nullptr ? small : big));
}

void TForm::Show() {
    Impl& impl = VclInternals::Of(*this);
    HWND window = impl.window.Get();
    if (!IsWindowVisible(window) && position_ == poScreenCenter) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        RECT frame;
        GetWindowRect(window, &frame);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                     work.top + (work.bottom - work.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
    }
    impl.visible = true;
    ShowWindow(window, IsWindowVisible(window) ? SW_SHOW : SW_SHOWNORMAL);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    HWND focus = GetFocus();
    if (focus == nullptr || TopLevelOf(focus) != window || focus == window) {
        for (TWinControl* control : VclInternals::TabSequence(*this)) {
            HWND candidate = VclInternals::Of(*control).window.Get();
            if (control->TabStop() && IsWindowVisible(candidate) && IsWindowEnabled(candidate)) {
                ::SetFocus(candidate);
                break;
            }
        }
    }
}

void TForm::Close() {
    SendMessageW(WindowOf(*this), WM_CLOSE, 0, 0);
}

void TForm::BoundsChanged() {
    ApplySizeRule();
}

void TForm::ApplySizeRule() {
    // A frame without a sizing border cannot be resized by the user: nothing more to do.
}

void VclInternals::FormClosed(TForm& form) {
    Of(form).visible = false;
    ShowWindow(Of(form).window.Get(), SW_HIDE);
    if (Application != nullptr && Of(*Application).mainForm == &form) {
        Of(*Application).mainFormClosed = true;
        if (Of(*Application).running)
            PostQuitMessage(0);
    }
}

void VclInternals::FormActivated(TForm& form, bool active) {
    TControl::Impl& impl = Of(form);
    HWND window = impl.window.Get();
    if (!active) {
        HWND focus = GetFocus();
        if (focus != nullptr && focus != window && IsChild(window, focus))
            impl.lastFocus = focus;
        return;
    }
    // Back from a box or another window: the focus goes where it was.
    if (impl.lastFocus != nullptr && IsWindow(impl.lastFocus) && IsChild(window, impl.lastFocus))
        ::SetFocus(impl.lastFocus);
}

// ---------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication(int /*argc*/, char** /*argv*/)
    : TComponent(nullptr), impl_(std::make_unique<Impl>()) {
    impl_->programPath = ModulePath();
}

TApplication::~TApplication() {
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    impl_->mainForm = nullptr;
    if (Application == this)
        Application = nullptr;
}

void TApplication::Startup(int argc, char** argv) {
    std::unique_ptr<TApplication>& object = ApplicationObject();
    if (object)
        return;
    object.reset(new TApplication(argc, argv));
    Application = object.get();
}

void TApplication::Initialize() {
    if (impl_->initialized)
        return;
    RegisterWindowClasses();
    impl_->programWindows.Install();
    // The controls that have no parent yet wait in a hidden window of their own.
    HWND parking = CreateWindowExW(0, kControlClass, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (parking == nullptr)
        throw Exception(Format("Cannot open the desktop, error #%lu", GetLastError()));
    impl_->parking.Reset(parking);
    impl_->initialized = true;
}

void TApplication::FormCreated(TForm* form) {
    if (impl_->mainForm == nullptr)
        impl_->mainForm = form;
}

void TApplication::Run() {
    if (!impl_->initialized)
        throw Exception("The application cannot run: Application->Initialize() was not called");
    if (impl_->mainForm != nullptr) {
        impl_->mainFormClosed = false;
        impl_->mainForm->Show();
        impl_->running = true;
        // Closing (or destroying) the main window posts the quit message that ends the loop,
        // and the loop takes it, so that no later box's loop ends on it.
        MSG message;
        if (!impl_->mainFormClosed) {
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (!HandleDialogKey(message)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
        }
        impl_->running = false;
        delete impl_->mainForm; // clears mainForm
    }
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
}

void TApplication::ShowException(std::exception_ptr error) {
    ShowMessageBox(Title(), WithFullStop(ErrorMessage(error)), MB_ICONERROR);
}

int TApplication::ShowStartupError(std::exception_ptr error) {
    try {
        const String path = impl_->programPath;
        const String text = StartupErrorText(error, path.substr(path.find_last_of('/') + 1));
        // Task-modal: no window of the program takes input while it is open.
        MessageBoxW(nullptr, Widen(text).c_str(), L"Application Error",
                    MB_OK | MB_ICONERROR | MB_TASKMODAL);
        while (ComponentCount() > 0)
            delete Components(ComponentCount() - 1);
    } catch (...) {
        std::fprintf(stderr, "Application Error: %s\n", ErrorMessage(error).c_str());
    }
    return 1;
}
