// The echo engine: sends one ICMP echo request to an IPv4 host through the ICMP library,
// which it loads and binds itself, and waits for the answer.
#pragma once

#include "Classes.hpp"
#include "SysUtils.hpp"
#include "ipexport.h"
#include "windows.h"
#include "winsock.h"

// Raised only by the engine's construction.
class TICMPException : public Exception {
public:
    using Exception::Exception;
};

using TICMPDisplay = TEvent<TObject*, const String&>; // Sender, Msg
using TICMPEchoRequest = TEvent<TObject*>;            // Sender
using TICMPEchoReply = TEvent<TObject*, int>;         // Sender, Status: replies received

class TICMP : public TObject {
public:
    // Starts sockets, loads and binds "icmp.dll" and opens an echo handle; raises
    // TICMPException, having released what it took, when any of that fails.
    TICMP();
    ~TICMP() override;

    const String& Address() const { return FAddress; }
    // Stores the text and clears Resolved, only when it differs from the present one.
    void SetAddress(const String& value);

    const String& TargetHost() const { return FTargetHost; }
    const String& TargetIP() const { return FTargetIP; }
    u_long TargetAddr() const { return FTargetAddr; }
    DWORD LastError() const { return FLastError; }
    const ICMP_ECHO_REPLY& LastReply() const { return FLastReply; }
    bool Resolved() const { return FResolved; }

    // Turns Address into TargetAddr, TargetHost and TargetIP, or reports the failure
    // through LastError and OnDisplay.
    void Resolve();
    // Sends one echo and waits for it: the number of replies stored, 0 for none. An ICMP error
    // that the library stores as a record of its own is none, with LastError its status.
    int SendEcho();

private:
    using IcmpCreateFileProc = HANDLE(WINAPI*)(void);
    using IcmpCloseHandleProc = BOOL(WINAPI*)(HANDLE);
    using IcmpSendEchoProc = DWORD(WINAPI*)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION,
                                            LPVOID, DWORD, DWORD);

    void Release() noexcept;

    HMODULE IcmpLibrary = nullptr;
    IcmpCreateFileProc IcmpCreateFile = nullptr;
    IcmpCloseHandleProc IcmpCloseHandle = nullptr;
    IcmpSendEchoProc IcmpSendEcho = nullptr;
    HANDLE IcmpHandle = INVALID_HANDLE_VALUE;
    ICMP_ECHO_REPLY FLastReply{};
    String FAddress;
    String FTargetHost;
    String FTargetIP;
    u_long FTargetAddr = 0;

public:
    int Size = 56;
    int Timeout = 4000;
    int TTL = 64;
    int Flags = 0;
    TICMPDisplay OnDisplay;
    TICMPEchoRequest OnEchoRequest;
    TICMPEchoReply OnEchoReply;

private:
    DWORD FLastError = 0;
    bool FResolved = false;
};
