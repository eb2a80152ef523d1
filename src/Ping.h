// The ping component: owns one echo engine, publishes its settings, looks host names up
// without blocking through a hidden message window, and reports through events.
#pragma once

#include <cstddef>
#include <memory>

#include "Classes.hpp"
#include "Icmp.h"
#include "windows.h"
#include "winsock.h"

// Posted to the component's hidden window when an asynchronous name lookup ends: wParam the
// lookup's task handle, lParam's high 16 bits its error (0 = success).
#define WM_LOOKUP_DONE (WM_USER + 2)

// Room for the host entry that the platform packs for a name lookup, with its names and
// addresses inside the same bytes: one more than MAXGETHOSTSTRUCT, aligned for its pointers.
struct TLookupBuffer {
    alignas(hostent) char Bytes[MAXGETHOSTSTRUCT + 1];
};

using TDnsLookupDone = TEvent<TObject*, WORD>;                  // Sender, Error
using TPingDisplay = TEvent<TObject*, TObject*, const String&>; // Sender, Icmp, Msg
using TPingReply = TEvent<TObject*, TObject*, int>;             // Sender, Icmp, Status
using TPingRequest = TEvent<TObject*, TObject*>;                // Sender, Icmp

class TPing : public TComponent {
public:
    // Builds the engine (its TICMPException passes on) and the hidden window.
    explicit TPing(TComponent* AOwner);
    // Cancels a pending lookup (raising OnDnsLookupDone with 10004), then destroys the hidden
    // window and the engine.
    ~TPing() override;

    // One echo to Address through the engine: the number of replies, 0 for none.
    virtual int Ping();
    // Abandons a pending lookup, then answers an address text at once or starts an
    // asynchronous name lookup; raises Exception when the platform refuses to start it.
    virtual void DnsLookup(const String& HostName);
    // Cancels a pending lookup and reports it with OnDnsLookupDone(10004); raises Exception
    // when the platform refuses.
    void CancelDnsLookup();

    // Published settings: they live in the engine.
    String Address() const;
    void SetAddress(const String& value);
    int Size() const;
    void SetSize(int value);
    int Timeout() const;
    void SetTimeout(int value);
    int TTL() const;
    void SetTTL(int value);
    int Flags() const;
    void SetFlags(int value);

    const String& LookupResult() const { return FLookupResult; }
    String TargetIP() const;
    ICMP_ECHO_REPLY Reply() const;

    // Buffers of abandoned lookups kept in the process, for a platform that may still write
    // into them; each leaves when its lookup's completion arrives.
    static std::size_t AbandonedBuffersKept();

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT Msg, WPARAM wParam, LPARAM lParam);
    void LookupDone(WPARAM wParam, LPARAM lParam);
    void ForgetLookup(int cancelResult);
    HWND MakeWindow();
    void RelayDisplay(TObject* Sender, const String& Msg);
    void RelayEchoRequest(TObject* Sender);
    void RelayEchoReply(TObject* Sender, int Status);

    std::unique_ptr<TICMP> Engine;
    HWND WindowHandle = nullptr;
    // The buffer of the pending lookup, or of the next one. An abandoned lookup takes its
    // buffer along when the platform may still write into it after a cancel that it reported
    // as done (see ForgetLookup).
    std::unique_ptr<TLookupBuffer> LookupBuffer;
    HANDLE LookupHandle = nullptr;
    String FLookupResult;

public:
    TDnsLookupDone OnDnsLookupDone;
    TPingRequest OnEchoRequest;
    TPingReply OnEchoReply;
    TPingDisplay OnDisplay;
};
