#include "VclWin32.h"

#include <richedit.h>

#include <algorithm>
#include <utility>

#include "OpenBoxes.h"
#include "SysUtils.hpp"

const wchar_t kFormClass[] = L"PingmonVclForm";
const wchar_t kControlClass[] = L"PingmonVclControl";
const wchar_t kTimerClass[] = L"PingmonVclTimer";

// ---------------------------------------------------------------------------------------
// Text

std::wstring Widen(const String& text) {
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

String Narrow(const wchar_t* text, int length) {
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    String narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

String Narrow(const std::wstring& text) {
    return Narrow(text.data(), static_cast<int>(text.size()));
}

String WindowTextUtf8(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    return Narrow(text.data(), copied);
}

void SetWindowTextUtf8(HWND window, const String& text) {
    SetWindowTextW(window, Widen(text).c_str());
}

String LowerCaseText(const String& text) {
    std::wstring wide = Widen(text);
    if (!wide.empty())
        CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Narrow(wide);
}

// ---------------------------------------------------------------------------------------
// Colours and fonts

COLORREF ColorRefOf(TColor color) {
    const auto bits = static_cast<std::uint32_t>(color);
    if ((bits >> 24) == 0xFF)
        return GetSysColor(static_cast<int>(bits & 0xFF));
    return bits & 0xFFFFFF; // 0x00BBGGRR, as the system keeps it
}

namespace {

int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FaceInstalled(const std::wstring& face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

bool IsSerifFace(const String& name) {
    return name.find("Serif") != String::npos && name.find("Sans") == String::npos;
}

constexpr int kDefaultCharacterHeight = 11;
constexpr int kTwipsPerInch = 1440;

} // namespace

LOGFONTW LogFontOf(const TFont& font) {
    LOGFONTW logFont{};
    logFont.lfHeight = font.Height != 0 ? font.Height : -kDefaultCharacterHeight;
    logFont.lfWeight = (font.Style & fsBold) != 0 ? FW_BOLD : FW_NORMAL;
    logFont.lfItalic = (font.Style & fsItalic) != 0;
    logFont.lfUnderline = (font.Style & fsUnderline) != 0;
    logFont.lfStrikeOut = (font.Style & fsStrikeOut) != 0;
    logFont.lfCharSet = font.Charset;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = DEFAULT_QUALITY;
    std::wstring face = Widen(font.Name);
    // "MS Serif" is a Times-like bitmap face that not every system has (Wine has none). Its
    // nearest is Times New Roman, the serif face every Windows has and the one Wine maps to a
    // metric twin of it (Liberation Serif); the mapper then keeps the design's serif look
    // instead of falling back to the sans-serif default. Other missing faces are left to the
    // mapper, told whether a serif was meant.
    if (face == L"MS Serif" && !FaceInstalled(face))
        face = L"Times New Roman";
    logFont.lfPitchAndFamily = DEFAULT_PITCH | (IsSerifFace(font.Name) ? FF_ROMAN : FF_SWISS);
    face.copy(logFont.lfFaceName, LF_FACESIZE - 1);
    return logFont;
}

// The screen's resolution as a program aware of the system's resolution sees it (the
// program's manifest says so): the system then leaves the scaling to the library.
int VclInternals::PixelsPerInch() {
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixelsPerInch;
}

int VclInternals::TextHeight(const TFont& font) {
    const LOGFONTW logFont = LogFontOf(font);
    GdiObject handle(CreateFontIndirectW(&logFont));
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, handle.Get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
}

// ---------------------------------------------------------------------------------------
// Error report and boxes

void RunGuarded(const std::function<void()>& code) noexcept {
    try {
        code();
    } catch (...) {
        ReportError(std::current_exception());
    }
}

// A box has a display on Windows always: the text never goes to standard error.
void ShowMessageBox(const String& caption, const String& text, BoxIcon icon) {
    OpenBox open;
    HWND owner = GetActiveWindow();
    if (owner == nullptr && Application != nullptr && Application->MainForm() != nullptr &&
        Application->MainForm()->Visible())
        owner = HwndOf(*Application->MainForm());
    MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(),
                MB_OK | (icon == BoxIcon::Error ? MB_ICONERROR : 0));
}

// ---------------------------------------------------------------------------------------
// Window procedures

namespace {

// The controls' messages that come to their parent: clicks and colours.
bool HandleParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
            if (auto* button = dynamic_cast<TButton*>(ControlOf(reinterpret_cast<HWND>(lParam)))) {
                ButtonClicked(*button);
                result = 0;
                return true;
            }
        }
        return false;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
        TControl* control = ControlOf(reinterpret_cast<HWND>(lParam));
        if (control == nullptr)
            return false;
        ControlPeer& peer = VclInternals::Of(*control);
        auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ColorRefOf(control->Font().Color));
        if (peer.transparent) {
            SetBkMode(dc, TRANSPARENT);
            result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        } else {
            SetBkColor(dc, ColorRefOf(control->Color()));
            result = reinterpret_cast<LRESULT>(peer.brush.Get());
        }
        return true;
    }
    default:
        return false;
    }
}

// The library's own windows keep the font they are given, as the system's controls do, and
// draw with it: the font is the window's, not the library's copy of it.
constexpr int kFontSlot = 0; // in the window's extra bytes
constexpr int kExtraBytes = sizeof(LONG_PTR);

bool HandleFontMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_SETFONT:
        SetWindowLongPtrW(window, kFontSlot, static_cast<LONG_PTR>(wParam));
        if (LOWORD(lParam) != 0)
            InvalidateRect(window, nullptr, TRUE);
        result = 0;
        return true;
    case WM_GETFONT:
        result = GetWindowLongPtrW(window, kFontSlot);
        return true;
    default:
        return false;
    }
}

void FillBackground(TControl& control, HDC dc, HWND window) {
    RECT area;
    GetClientRect(window, &area);
    FillRect(dc, &area, static_cast<HBRUSH>(VclInternals::Of(control).brush.Get()));
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleFontMessage(window, message, wParam, lParam, result))
        return result;
    auto* form = static_cast<TForm*>(ControlOf(window));
    if (form == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (HandleParentMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_ERASEBKGND:
        FillBackground(*form, reinterpret_cast<HDC>(wParam), window);
        return 1;
    case WM_CLOSE:
        // No closing handler: the window closes at once.
        ShowWindow(window, SW_HIDE);
        VclInternals::FormClosed(*form);
        return 0;
    case WM_ACTIVATE:
        FormActivated(*form, LOWORD(wParam) != WA_INACTIVE);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleFontMessage(window, message, wParam, lParam, result))
        return result;
    TControl* control = ControlOf(window);
    if (control == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (HandleParentMessage(message, wParam, lParam, result))
        return result;
    ControlPeer& peer = VclInternals::Of(*control);
    switch (message) {
    case WM_ERASEBKGND:
        if (!peer.transparent && peer.kind != ControlKind::Panel)
            FillBackground(*control, reinterpret_cast<HDC>(wParam), window);
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (peer.kind == ControlKind::Panel)
            DrawPanel(static_cast<const TPanel&>(*control), dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_NCHITTEST:
        // A control without a window of its own lets the mouse through to what lies below.
        if (!peer.windowed)
            return HTTRANSPARENT;
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The timer window whose tick runs on this thread now, and whether a loop inside its handler (a
// box's) brought it ticks meanwhile.
struct RunningTick {
    HWND window;
    bool tickedMeanwhile = false;
};
thread_local RunningTick* runningTick = nullptr;

LRESULT CALLBACK TimerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (runningTick != nullptr && runningTick->window == window)
            runningTick->tickedMeanwhile = true;
        RunningTick tick{window};
        RunningTick* const outer = std::exchange(runningTick, &tick);
        const DWORD began = GetTickCount();
        if (timer != nullptr)
            VclInternals::TimerTick(*timer);
        runningTick = outer;
        // A handler that ran an interval or more (blocked, or in a box's loop) is followed by a
        // whole interval, not by what is left of the one under way: the countdown starts
        // afresh, as on the other side. (The handler may have destroyed or stopped the timer.)
        if (auto* still = reinterpret_cast<TTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            still != nullptr && still->Enabled() && still->Interval() > 0 &&
            GetTickCount() - began >= still->Interval())
            VclInternals::StartCountdown(*still);
        // The ticks that a loop inside the handler brought were dropped; the system keeps one
        // more of that time pending, which would run the handler at once after: it goes too.
        // (A handler that only blocked gets its one late tick, as on the other side.)
        MSG pending;
        while (tick.tickedMeanwhile &&
               PeekMessageW(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------
// The program's own window procedures under the error report
//
// Boxes and the system's move and size loops dispatch messages to the program's windows
// themselves, and an error cannot unwind through their frames: the program would end. So
// every window of the thread whose procedure is the program's own (such as the ping
// component's hidden one) gets a procedure of the library's in its place, which calls the
// program's under the default error report. The program's procedure is called directly, not
// through CallWindowProc, whose frames are the system's too.

const wchar_t kProgramProcedure[] = L"PingmonVclProgramProcedure";

// What a procedure that failed answers: "handled", as for most messages; a failed paint
// counts as done, or the system would ask for it again at once and without end (each time
// with a box); a failed creation makes no window.
LRESULT ResultAfterError(HWND window, UINT message) {
    switch (message) {
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 0;
    case WM_NCCREATE:
        return FALSE;
    case WM_CREATE:
        return -1;
    default:
        return 0;
    }
}

LRESULT GuardedCall(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool unicode) {
    const auto procedure = reinterpret_cast<WNDPROC>(GetPropW(window, kProgramProcedure));
    LRESULT result = 0;
    if (procedure == nullptr) {
        result = unicode ? DefWindowProcW(window, message, wParam, lParam)
                         : DefWindowProcA(window, message, wParam, lParam);
    } else {
        try {
            result = procedure(window, message, wParam, lParam);
        } catch (...) {
            // The answer first: the report's box runs a loop of its own, which would ask for
            // the failed paint again.
            result = ResultAfterError(window, message);
            ReportError(std::current_exception());
        }
    }
    if (message == WM_NCDESTROY)
        RemovePropW(window, kProgramProcedure);
    return result;
}

// One for each character set, so that the program's procedure gets its messages in the
// character set it was registered with.
LRESULT CALLBACK GuardedProcedureW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardedCall(window, message, wParam, lParam, true);
}

LRESULT CALLBACK GuardedProcedureA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardedCall(window, message, wParam, lParam, false);
}

// The library's procedures run their handlers under the report themselves.
bool IsLibraryProcedure(WNDPROC procedure) {
    return procedure == FormProc || procedure == ControlProc || procedure == TimerProc ||
           procedure == GuardedProcedureW || procedure == GuardedProcedureA;
}

// Puts the library's guarded procedure in place of the window's when that is the program's
// own. Read in the window's character set, the procedure is the function itself (in the other
// one, a handle of the system's).
void GuardProgramProcedure(HWND window) {
    const bool unicode = IsWindowUnicode(window) != FALSE;
    const auto procedure =
        reinterpret_cast<WNDPROC>(unicode ? GetWindowLongPtrW(window, GWLP_WNDPROC)
                                          : GetWindowLongPtrA(window, GWLP_WNDPROC));
    if (procedure == nullptr || IsLibraryProcedure(procedure))
        return;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(procedure), &module) ||
        module != GetModuleHandleW(nullptr))
        return; // the system's (a box, a control) or another module's
    if (!SetPropW(window, kProgramProcedure, reinterpret_cast<HANDLE>(procedure)))
        return;
    if (unicode)
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GuardedProcedureW));
    else
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GuardedProcedureA));
}

// Every window is seen as it is made, before its first message.
LRESULT CALLBACK WindowCreationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND)
        GuardProgramProcedure(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CALLBACK GuardWindow(HWND window, LPARAM) {
    GuardProgramProcedure(window);
    return TRUE;
}

BOOL CALLBACK GuardWindowAndChildren(HWND window, LPARAM) {
    GuardProgramProcedure(window);
    EnumChildWindows(window, GuardWindow, 0); // all below it, not only its own children
    return TRUE;
}

void RegisterClassOnce(const wchar_t* name, WNDPROC procedure, HCURSOR cursor, int extraBytes) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    if (GetClassInfoExW(instance, name, &known))
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = cursor;
    windowClass.cbWndExtra = extraBytes;
    windowClass.lpszClassName = name;
    if (RegisterClassExW(&windowClass) == 0)
        throw Exception(Format("Cannot register the window class, error #%lu", GetLastError()));
}

} // namespace

void RegisterWindowClasses() {
    HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassOnce(kFormClass, FormProc, arrow, kExtraBytes);
    RegisterClassOnce(kControlClass, ControlProc, arrow, kExtraBytes);
    RegisterClassOnce(kTimerClass, TimerProc, nullptr, 0);
}

const wchar_t* RichEditClass() {
    // Msftedit.dll (RichEdit 4.1 and later) is kept loaded for the rest of the process, as
    // its window class is.
    static const wchar_t* const name = [] {
        if (LoadLibraryW(L"Msftedit.dll") != nullptr)
            return MSFTEDIT_CLASS;
        if (LoadLibraryW(L"Riched20.dll") != nullptr)
            return RICHEDIT_CLASSW;
        return static_cast<const wchar_t*>(nullptr);
    }();
    if (name == nullptr)
        throw Exception("The rich edit control is not available");
    return name;
}

ProgramWindowGuard::~ProgramWindowGuard() {
    if (hook_ != nullptr)
        UnhookWindowsHookEx(hook_);
}

void ProgramWindowGuard::Install() {
    if (hook_ != nullptr)
        return;
    const DWORD thread = GetCurrentThreadId();
    hook_ = SetWindowsHookExW(WH_CBT, WindowCreationHook, nullptr, thread);
    if (hook_ == nullptr)
        throw Exception(Format("Cannot watch the windows, error #%lu", GetLastError()));
    // The windows made before: the thread's top-level windows with their children, and its
    // message-only windows (which only FindWindowEx lists).
    EnumThreadWindows(thread, GuardWindowAndChildren, 0);
    HWND messageOnly = nullptr;
    while ((messageOnly = FindWindowExW(HWND_MESSAGE, messageOnly, nullptr, nullptr)) != nullptr)
        if (GetWindowThreadProcessId(messageOnly, nullptr) == thread)
            GuardWindowAndChildren(messageOnly, 0);
}

// ---------------------------------------------------------------------------------------
// Controls' shared state

ControlPeer::ControlPeer(ControlKind aKind)
    : Impl(aKind != ControlKind::Plain && aKind != ControlKind::Label), kind(aKind) {
    isForm = aKind == ControlKind::Form;
}

namespace {

struct WindowRecipe {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

WindowRecipe RecipeOf(ControlKind kind) {
    // Siblings clip one another, so that a control lying over another (the round-trip fields
    // over the panel) is never painted over by it.
    constexpr DWORD child = WS_CHILD | WS_CLIPSIBLINGS;
    switch (kind) {
    case ControlKind::Form:
        return {kFormClass, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0};
    case ControlKind::Label:
        return {L"STATIC", child | SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::Edit:
        return {L"EDIT", child | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::Button:
        return {L"BUTTON", child | BS_PUSHBUTTON, 0};
    case ControlKind::RichEdit:
        return {RichEditClass(), child | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL,
                WS_EX_CLIENTEDGE};
    case ControlKind::Panel:
    case ControlKind::Windowed:
        return {kControlClass, child | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case ControlKind::Plain:
    default:
        return {kControlClass, child, WS_EX_TRANSPARENT};
    }
}

} // namespace

std::unique_ptr<TControl::Impl> MakePeer(ControlKind kind) {
    if (Application == nullptr || !VclInternals::Of(*Application).initialized)
        throw Exception("Controls need the application object: call Application->Initialize()");
    auto peer = std::make_unique<ControlPeer>(kind);
    const WindowRecipe recipe = RecipeOf(kind);
    HWND parent =
        kind == ControlKind::Form ? nullptr : VclInternals::Of(*Application).parking.Get();
    HWND window =
        CreateWindowExW(recipe.exStyle | WS_EX_NOPARENTNOTIFY, recipe.className, L"", recipe.style,
                        0, 0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        throw Exception(Format("Cannot create a window, error #%lu", GetLastError()));
    peer->window.Reset(window);
    peer->brush.Reset(CreateSolidBrush(ColorRefOf(peer->color)));
    return peer;
}

HFONT WindowFont(HWND window) {
    return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
}

TControl* ControlOf(HWND window) {
    if (window == nullptr)
        return nullptr;
    return reinterpret_cast<TControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void VclInternals::ShowFont(TControl& control) {
    ControlPeer& peer = Of(control);
    const TFont font = control.Font();
    const LOGFONTW logFont = LogFontOf(font);
    HFONT handle = CreateFontIndirectW(&logFont);
    HWND window = peer.window.Get();
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);
    peer.fontHandle.Reset(handle); // the old one only now that the window no longer uses it
    if (peer.kind == ControlKind::RichEdit) {
        // The rich edit keeps a character format of its own: face, size in twips (1440 to the
        // inch: 15 to the pixel at 96 pixels per inch, 12 at 120), styles, character set and
        // colour.
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE |
                        CFM_STRIKEOUT | CFM_CHARSET | CFM_COLOR;
        format.yHeight = MulDiv(logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight,
                                kTwipsPerInch, PixelsPerInch());
        format.dwEffects = ((font.Style & fsBold) != 0 ? CFE_BOLD : 0) |
                           ((font.Style & fsItalic) != 0 ? CFE_ITALIC : 0) |
                           ((font.Style & fsUnderline) != 0 ? CFE_UNDERLINE : 0) |
                           ((font.Style & fsStrikeOut) != 0 ? CFE_STRIKEOUT : 0);
        format.bCharSet = logFont.lfCharSet;
        format.crTextColor = ColorRefOf(font.Color);
        // The pane shows any script (the monitor's Russian line), which the bitmap face
        // "MS Sans Serif" cannot draw there: its TrueType successor of the same design,
        // "Microsoft Sans Serif", takes its place (where that is missing too, as in Wine, the
        // mapper picks a TrueType sans-serif face that can).
        const std::wstring face = std::wstring(logFont.lfFaceName) == L"MS Sans Serif"
                                      ? L"Microsoft Sans Serif"
                                      : logFont.lfFaceName;
        face.copy(format.szFaceName, LF_FACESIZE - 1);
        SendMessageW(window, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
        SendMessageW(window, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    }
    InvalidateRect(window, nullptr, TRUE);
}

void VclInternals::ShowColors(TControl& control) {
    ControlPeer& peer = Of(control);
    peer.brush.Reset(CreateSolidBrush(ColorRefOf(control.Color())));
    if (peer.kind == ControlKind::RichEdit)
        SendMessageW(peer.window.Get(), EM_SETBKGNDCOLOR, 0,
                     static_cast<LPARAM>(ColorRefOf(control.Color())));
    InvalidateRect(peer.window.Get(), nullptr, TRUE);
}

// Right-to-left reading only where the system supports right-to-left languages.
bool SystemReadsRightToLeft() {
    return GetSystemMetrics(SM_MIDEASTENABLED) != 0;
}

void VclInternals::ShowReadingOrder(TControl& control, bool rightToLeft) {
    HWND window = HwndOf(control);
    LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    exStyle = rightToLeft ? (exStyle | WS_EX_RTLREADING) : (exStyle & ~LONG_PTR{WS_EX_RTLREADING});
    SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle);
}

// Every control's window keeps its text as the system's windows do: a label's or button's
// caption, an edit box's text, a form's title, a panel's caption (which DrawPanel paints).
void VclInternals::SetControlText(TControl& control, const String& text) {
    SetWindowTextUtf8(HwndOf(control), text);
}

String VclInternals::ControlText(const TControl& control) {
    return WindowTextUtf8(HwndOf(control));
}

void VclInternals::ShowVisibility(TControl& control) {
    ShowWindow(HwndOf(control), State(control).visible ? SW_SHOWNA : SW_HIDE);
}

void VclInternals::Repaint(TControl& control) {
    InvalidateRect(HwndOf(control), nullptr, TRUE);
}

// Tab reads the order from the lists itself (MoveFocus).
void VclInternals::TabOrderChanged(TControl&) {}

namespace {

bool CanTakeFocus(const TWinControl& control) {
    HWND window = HwndOf(control);
    return control.TabStop() && IsWindowVisible(window);
}

} // namespace

bool MoveFocus(HWND focused, bool backwards) {
    TControl* control = ControlOf(focused);
    if (control == nullptr)
        return false;
    TControl* root = control;
    while (root->Parent() != nullptr)
        root = root->Parent();
    if (!VclInternals::State(*root).isForm)
        return false;
    const std::vector<TWinControl*> sequence = VclInternals::TabSequence(*root);
    const auto count = static_cast<int>(sequence.size());
    const auto at = std::find(sequence.begin(), sequence.end(), control);
    int index =
        at == sequence.end() ? (backwards ? count : -1) : static_cast<int>(at - sequence.begin());
    for (int step = 0; step < count; ++step) {
        index = (index + (backwards ? count - 1 : 1)) % count;
        const TWinControl& candidate = *sequence[static_cast<std::size_t>(index)];
        if (CanTakeFocus(candidate)) {
            HWND next = HwndOf(candidate);
            SetFocus(next);
            if (VclInternals::Of(candidate).kind == ControlKind::Edit)
                SendMessageW(next, EM_SETSEL, 0, -1); // Tab into a field selects its text
            return true;
        }
    }
    return true;
}

void VclInternals::PressButton(TButton& button) {
    SendMessageW(HwndOf(button), BM_CLICK, 0, 0);
}

void ButtonClicked(TButton& button) {
    RunGuarded([&button] { button.OnClick(&button); });
}
