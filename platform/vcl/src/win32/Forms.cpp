#include "Forms.hpp"

#include <algorithm>

#include "Placement.h"
#include "SysUtils.hpp"
#include "VclWin32.h"

namespace {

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

// Moves the window's frame into the work area of the monitor it lies most on (the nearest
// where it lies on none), by just enough (Placement.h).
void MoveIntoWorkArea(HWND window) {
    RECT frame;
    if (!GetWindowRect(window, &frame))
        return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const DesktopPoint placed =
        PlaceInWorkArea({frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top},
                        {work.left, work.top, work.right - work.left, work.bottom - work.top});
    if (placed.x != frame.left || placed.y != frame.top)
        SetWindowPos(window, nullptr, placed.x, placed.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TopLevelOf(HWND window) {
    HWND root = GetAncestor(window, GA_ROOT);
    return root != nullptr ? root : window;
}

// What the library does with a key before the focused control sees it: Tab moves the
// focus through the tab order (also out of the rich edit), Enter and Esc press the form's
// buttons (DialogKeyPressed). True when the key was used.
bool HandleDialogKey(const MSG& message) {
    if (message.message != WM_KEYDOWN)
        return false;
    HWND focused = message.hwnd;
    if (ControlOf(focused) == nullptr)
        return false;
    auto* form = dynamic_cast<TForm*>(ControlOf(TopLevelOf(focused)));
    if (form == nullptr)
        return false;
    const bool control_down = GetKeyState(VK_CONTROL) < 0;
    const bool alt_down = GetKeyState(VK_MENU) < 0;
    if (control_down || alt_down)
        return false;
    switch (message.wParam) {
    case VK_TAB:
        return MoveFocus(focused, GetKeyState(VK_SHIFT) < 0);
    case VK_RETURN:
    case VK_ESCAPE:
        return VclInternals::DialogKeyPressed(*form, message.wParam == VK_RETURN);
    default:
        return false;
    }
}

} // namespace

void DispatchLoopMessage(const MSG& message) {
    if (!HandleDialogKey(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// ---------------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, MakePeer(ControlKind::Form)) {
    VclInternals::SetUpNewForm(*this);
}

void VclInternals::FormDestroying(TForm&) {
    // The window's messages find no control once its slot is cleared, as the window goes.
}

void VclInternals::SizeClientArea(TForm& form, int width, int height) {
    const ControlPeer& peer = Of(form);
    form.SetBounds(form.Left(), form.Top(), width >= 0 ? width : peer.clientWidth,
                   height >= 0 ? height : peer.clientHeight);
}

void TForm::SetBorderStyle(TFormBorderStyle AStyle) {
    borderStyle_ = AStyle;
    HWND window = HwndOf(*this);
    const LONG_PTR visible = GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(StyleOf(AStyle)) | visible);
    // The system keeps drawing the old frame until told; the client area keeps its size.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    const ControlPeer& peer = VclInternals::Of(*this);
    SetBounds(Left(), Top(), peer.clientWidth, peer.clientHeight);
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
    // Each size is the form's own copy (a shared icon would be the first size loaded, whatever
    // size is asked for later); the ones it replaces go once the window no longer shows them,
    // and the last ones after the window.
    SendMessageW(HwndOf(*this), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(HwndOf(*this), WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(small != nullptr ? small : big));
    ControlPeer& peer = VclInternals::Of(*this);
    peer.bigIcon.Reset(big);
    peer.smallIcon.Reset(small);
}

void TForm::Show() {
    ControlPeer& peer = VclInternals::Of(*this);
    HWND window = peer.window.Get();
    if (!IsWindowVisible(window)) {
        VclInternals::NameControlsByCaptions(*this);
        if (position_ == poDesigned) {
            MoveIntoWorkArea(window); // at Left, Top where it fits the work area
        } else if (position_ == poScreenCenter) {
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
    }
    peer.visible = true;
    ShowWindow(window, IsWindowVisible(window) ? SW_SHOW : SW_SHOWNORMAL);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    HWND focus = GetFocus();
    if (focus == nullptr || TopLevelOf(focus) != window || focus == window)
        if (TWinControl* target = VclInternals::FirstFocusTarget(*this))
            ::SetFocus(HwndOf(*target));
}

void TForm::Close() {
    SendMessageW(HwndOf(*this), WM_CLOSE, 0, 0);
}

// A frame without a sizing border cannot be resized by the user: nothing to keep.
void TForm::BoundsChanged() {}

void FormActivated(TForm& form, bool active) {
    ControlPeer& peer = VclInternals::Of(form);
    HWND window = peer.window.Get();
    if (!active) {
        HWND focus = GetFocus();
        if (focus != nullptr && focus != window && IsChild(window, focus))
            peer.lastFocus = focus;
        return;
    }
    // Back from a box or another window: the focus goes where it was.
    if (peer.lastFocus != nullptr && IsWindow(peer.lastFocus) && IsChild(window, peer.lastFocus))
        ::SetFocus(peer.lastFocus);
}

// ---------------------------------------------------------------------------------------
// TApplication

std::unique_ptr<TApplication::Impl> VclInternals::NewApplicationState(int, char**) {
    auto peer = std::make_unique<ApplicationPeer>();
    peer->programPath = ModulePath();
    return peer;
}

// RunGuarded reports to ReportError itself.
void VclInternals::ConnectErrorReport(bool) {}

void TApplication::Initialize() {
    ApplicationPeer& peer = VclInternals::Of(*this);
    if (peer.initialized)
        return;
    RegisterWindowClasses();
    peer.programWindows.Install();
    // The controls that have no parent yet wait in a hidden window of their own.
    HWND parking = CreateWindowExW(0, kControlClass, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (parking == nullptr)
        throw Exception(Format("Cannot open the desktop, error #%lu", GetLastError()));
    peer.parking.Reset(parking);
    peer.initialized = true;
}

bool VclInternals::DisplayOpen(const TApplication& application) {
    return Of(application).initialized;
}

// Closing (or destroying) the main window posts the quit message that ends the loop, and the
// loop takes it, so that no later box's loop ends on it.
void VclInternals::RunLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchLoopMessage(message);
}

void VclInternals::QuitLoop() {
    PostQuitMessage(0);
}

// The watch on the program's windows and the parking window go with the application object.
void VclInternals::CloseDisplay(TApplication&) {}

// Task-modal: no window of the program takes input while it is open.
void VclInternals::ShowStartupErrorBox(const String& text) {
    MessageBoxW(nullptr, Widen(text).c_str(), L"Application Error",
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
