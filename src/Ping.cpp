#include "Ping.h"

#include <cstring>
#include <map>

namespace {

// The hidden windows' class, registered by the first component that needs it and never
// unregistered. Its one slot holds the component that owns the window.
WNDCLASSA PingWindowClass = {
    0,                    // style
    nullptr,              // window procedure, set below
    0,                    // class extra bytes
    sizeof(LONG_PTR),     // window extra bytes: room for one reference
    nullptr,              // instance, stored before each window is made
    nullptr,              // icon
    nullptr,              // cursor
    nullptr,              // background brush
    nullptr,              // menu name
    "KVZPingWindowClass", // class name
};

// The buffers of abandoned lookups that the platform may still write into, by task handle.
// Only a platform whose cancel does nothing (Wine's answers success, and the lookup still
// writes the host entry and posts the completion) leaves any here; a buffer leaves when its
// lookup's completion arrives, as the platform is done with it then. Never destroyed, so a
// write that comes during the program's exit still finds its buffer.
std::map<HANDLE, std::unique_ptr<TLookupBuffer>>& AbandonedLookups() {
    static auto* const lookups = new std::map<HANDLE, std::unique_ptr<TLookupBuffer>>;
    return *lookups;
}

// Whether a refused cancel says that no lookup runs under the handle any more. Both errors
// mean that (the lookup has ended, or the handle names none): its entry is written, if at
// all, and its completion queued or handled.
bool RefusedAsEnded(int cancelResult) {
    if (cancelResult == 0)
        return false;
    const int error = WSAGetLastError();
    return error == WSAEALREADY || error == WSAEINVAL;
}

// Whether the platform has finished with the buffer of a lookup just cancelled (cancelResult
// is what that cancel returned). A cancel that is honoured ends the lookup, so that a second
// cancel of the same handle is refused: no lookup is in progress under it. To find out, this
// cancels the handle a second time. A platform that accepts the second cancel as well keeps no
// track of its lookups, and its cancel does nothing: the lookup may still write the buffer.
bool LookupEndedByCancel(HANDLE handle, int cancelResult) {
    if (cancelResult != 0)
        return RefusedAsEnded(cancelResult);
    return RefusedAsEnded(WSACancelAsyncRequest(handle));
}

} // namespace

TPing::TPing(TComponent* AOwner) : TComponent(AOwner) {
    Engine = std::make_unique<TICMP>();
    Engine->OnDisplay = TICMPDisplay(this, &TPing::RelayDisplay);
    Engine->OnEchoRequest = TICMPEchoRequest(this, &TPing::RelayEchoRequest);
    Engine->OnEchoReply = TICMPEchoReply(this, &TPing::RelayEchoReply);
    LookupBuffer = std::make_unique<TLookupBuffer>();
    WindowHandle = MakeWindow();
}

TPing::~TPing() {
    // Cancelling needs sockets, which the engine's destruction ends: it comes first. A refusal
    // (the lookup has just ended and its completion is queued) cannot leave a destructor; the
    // queued completion dies with the window, and the buffer, which the platform has finished
    // with, goes with the component. Nor can an error raised by the event's handler.
    try {
        CancelDnsLookup();
    } catch (...) {
    }
    if (WindowHandle != nullptr) {
        DestroyWindow(WindowHandle);
        WindowHandle = nullptr;
    }
    Engine.reset();
}

HWND TPing::MakeWindow() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    PingWindowClass.lpfnWndProc = &TPing::WindowProc;
    PingWindowClass.hInstance = instance;
    WNDCLASSA registered;
    if (!GetClassInfoA(instance, PingWindowClass.lpszClassName, &registered) &&
        RegisterClassA(&PingWindowClass) == 0)
        return nullptr;
    const HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, PingWindowClass.lpszClassName, "",
                                        WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window != nullptr)
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(this));
    return window;
}

LRESULT CALLBACK TPing::WindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // No component yet while the window is being created.
    auto* component = reinterpret_cast<TPing*>(GetWindowLongPtrA(hWnd, 0));
    if (component == nullptr)
        return DefWindowProcA(hWnd, Msg, wParam, lParam);
    return component->HandleMessage(Msg, wParam, lParam);
}

LRESULT TPing::HandleMessage(UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_LOOKUP_DONE) {
        LookupDone(wParam, lParam);
        return 0; // the message was posted: nobody reads this
    }
    return DefWindowProcA(WindowHandle, Msg, wParam, lParam);
}

// Forgets the pending lookup after a cancel. Where the platform is done with its buffer, the
// next lookup takes the same one, so abandoned lookups cost nothing; otherwise the buffer goes
// to the abandoned lookups' keeping and the next lookup gets a buffer of its own.
void TPing::ForgetLookup(int cancelResult) {
    if (!LookupEndedByCancel(LookupHandle, cancelResult)) {
        AbandonedLookups()[LookupHandle] = std::move(LookupBuffer);
        LookupBuffer = std::make_unique<TLookupBuffer>();
    }
    LookupHandle = nullptr;
}

std::size_t TPing::AbandonedBuffersKept() {
    return AbandonedLookups().size();
}

void TPing::LookupDone(WPARAM wParam, LPARAM lParam) {
    const auto handle = reinterpret_cast<HANDLE>(wParam);
    // A late completion of an abandoned lookup, or one when none is pending: its buffer, if it
    // had one, is free now; nothing else changes.
    if (handle != LookupHandle || handle == nullptr) {
        AbandonedLookups().erase(handle);
        return;
    }
    LookupHandle = nullptr;
    const WORD Error = WSAGETASYNCERROR(lParam);
    if (Error == 0) {
        const auto* host = reinterpret_cast<const hostent*>(LookupBuffer->Bytes);
        in_addr first;
        std::memcpy(&first.s_addr, host->h_addr_list[0], sizeof first.s_addr);
        FLookupResult = inet_ntoa(first);
    }
    OnDnsLookupDone(this, Error);
}

void TPing::DnsLookup(const String& HostName) {
    if (LookupHandle != nullptr) {
        // A refusal is ignored: the lookup is forgotten all the same.
        ForgetLookup(WSACancelAsyncRequest(LookupHandle));
    }
    FLookupResult.clear();
    // An empty name goes to the platform as an empty text, never as no text at all (some
    // platforms take the length of what they are handed); its failure report is the platform's.
    const char* name = HostName.c_str();
    const u_long address = inet_addr(name);
    if (address != INADDR_NONE) {
        in_addr parsed;
        parsed.s_addr = address;
        FLookupResult = inet_ntoa(parsed);
        OnDnsLookupDone(this, 0);
        return;
    }
    // Without a hidden window the platform refuses the start, which raises below.
    LookupHandle = WSAAsyncGetHostByName(WindowHandle, WM_LOOKUP_DONE, name, LookupBuffer->Bytes,
                                         sizeof LookupBuffer->Bytes);
    if (LookupHandle == nullptr)
        throw Exception(
            Format("%s: can't start DNS lookup, error #%d", HostName.c_str(), WSAGetLastError()));
}

void TPing::CancelDnsLookup() {
    if (LookupHandle == nullptr)
        return;
    const int cancelResult = WSACancelAsyncRequest(LookupHandle);
    if (cancelResult != 0)
        throw Exception(Format("WSACancelAsyncRequest failed, error #%d", WSAGetLastError()));
    ForgetLookup(cancelResult);
    OnDnsLookupDone(this, WSAEINTR);
}

int TPing::Ping() {
    return Engine ? Engine->SendEcho() : 0;
}

String TPing::Address() const {
    return Engine ? Engine->Address() : String();
}
void TPing::SetAddress(const String& value) {
    if (Engine)
        Engine->SetAddress(value);
}
int TPing::Size() const {
    return Engine ? Engine->Size : 0;
}
void TPing::SetSize(int value) {
    if (Engine)
        Engine->Size = value;
}
int TPing::Timeout() const {
    return Engine ? Engine->Timeout : 0;
}
void TPing::SetTimeout(int value) {
    if (Engine)
        Engine->Timeout = value;
}
int TPing::TTL() const {
    return Engine ? Engine->TTL : 0;
}
void TPing::SetTTL(int value) {
    if (Engine)
        Engine->TTL = value;
}
int TPing::Flags() const {
    return Engine ? Engine->Flags : 0;
}
void TPing::SetFlags(int value) {
    if (Engine)
        Engine->Flags = value;
}

String TPing::TargetIP() const {
    return Engine ? Engine->TargetIP() : String();
}
ICMP_ECHO_REPLY TPing::Reply() const {
    return Engine ? Engine->LastReply() : ICMP_ECHO_REPLY{};
}

void TPing::RelayDisplay(TObject* Sender, const String& Msg) {
    OnDisplay(this, Sender, Msg);
}
void TPing::RelayEchoRequest(TObject* Sender) {
    OnEchoRequest(this, Sender);
}
void TPing::RelayEchoReply(TObject* Sender, int Status) {
    OnEchoReply(this, Sender, Status);
}
