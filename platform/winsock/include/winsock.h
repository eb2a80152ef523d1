// Sockets 1.1 as the system uses them: start-up and clean-up, dotted address text, and host
// name lookups, blocking or asynchronous with a message posted to a window.
//
// The functions have C++ linkage: the C library defines inet_addr, inet_ntoa and
// gethostbyname itself, with other record layouts, and must keep its own.
#pragma once

#include "windows.h"

// The C library's <sys/types.h>, which the C++ library pulls in nearly everywhere, declares
// these names too; its u_char, u_short and u_int are the same types, but its u_long is 64 bits.
// It is included first, so that it is never read again, and u_long then names the platform's.
#include <sys/types.h>

typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
#define u_long ULONG // 32 bits, as on the platform

// IPv4 address, network byte order.
struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            u_short s_w1, s_w2;
        } S_un_w;
        u_long S_addr;
    } S_un;
};
#define s_addr S_un.S_addr

// Host entry. In a lookup's buffer every name, list and address it points to lies inside
// the same buffer.
struct hostent {
    char* h_name;       // official name
    char** h_aliases;   // null-terminated list
    short h_addrtype;   // AF_INET
    short h_length;     // 4
    char** h_addr_list; // null-terminated list of 4-byte addresses, network byte order
};
#define h_addr h_addr_list[0]

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

#ifndef AF_INET // the system's socket header, where a test includes both, has the same value
#define AF_INET 2
#endif
#define INADDR_ANY static_cast<u_long>(0x00000000)
#define INADDR_NONE static_cast<u_long>(0xffffffff)
#define SOCKET_ERROR (-1)
#define MAXGETHOSTSTRUCT 1024

// The asynchronous lookup's completion message: lParam holds the buffer length the entry
// needs (low 16 bits) and the error (high 16 bits, 0 = success).
#define WSAMAKEASYNCREPLY(buflen, error) MAKELONG(buflen, error)
#define WSAGETASYNCBUFLEN(lParam) LOWORD(lParam)
#define WSAGETASYNCERROR(lParam) HIWORD(lParam)

#define WSABASEERR 10000
#define WSAEINTR (WSABASEERR + 4)
#define WSAEFAULT (WSABASEERR + 14)
#define WSAEINVAL (WSABASEERR + 22)
#define WSAEALREADY (WSABASEERR + 37)
#define WSAENOBUFS (WSABASEERR + 55)
#define WSASYSNOTREADY (WSABASEERR + 91)
#define WSAVERNOTSUPPORTED (WSABASEERR + 92)
#define WSANOTINITIALISED (WSABASEERR + 93)
#define WSAHOST_NOT_FOUND (WSABASEERR + 1001)
#define WSATRY_AGAIN (WSABASEERR + 1002)
#define WSANO_RECOVERY (WSABASEERR + 1003)
#define WSANO_DATA (WSABASEERR + 1004)

// Starts the program's use of sockets (counted: each successful start needs its clean-up).
// Version 1.1 is what is offered; 0 on success, else the error code itself.
int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);

// Ends one use; the last one cancels every pending asynchronous lookup without posting its
// message. SOCKET_ERROR with WSANOTINITIALISED when there is no use to end.
int WINAPI WSACleanup(void);

// The calling thread's last error: the same slot as GetLastError.
int WINAPI WSAGetLastError(void);
void WINAPI WSASetLastError(int iError);

// The address of dotted text in the forms a.b.c.d, a.b.c (c 16 bits), a.b (b 24 bits) and a
// (32 bits), each part decimal, octal (leading 0) or hexadecimal (leading 0x). INADDR_NONE
// for anything else, a part out of range, an empty text or a null pointer; 255.255.255.255
// gives that same value.
u_long WINAPI inet_addr(const char* cp);

// Dotted text of the address, in a buffer of the calling thread's that the thread's next call
// overwrites.
char* WINAPI inet_ntoa(struct in_addr in);

// Looks an IPv4 host up through the system's resolver and waits for the answer. The entry
// lies in storage of the calling thread's until its next call; null with the last error set
// (WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY, WSANO_DATA) when there is none.
struct hostent* WINAPI gethostbyname(const char* name);

// Starts a lookup on a worker and returns its task handle at once. On completion the entry is
// packed into buf and the message posted to the window: wParam the task handle, lParam
// WSAMAKEASYNCREPLY(needed length, error). 0 with the reason in WSAGetLastError when the
// lookup cannot start: a null name, a window that does not exist, sockets not started.
HANDLE WINAPI WSAAsyncGetHostByName(HWND hWnd, u_int wMsg, const char* name, char* buf, int buflen);

// Cancels a pending lookup: 0, and its message is never posted nor its buffer written after
// this returns. SOCKET_ERROR with WSAEALREADY when its message is posted already, WSAEINVAL
// for a handle that no lookup had.
int WINAPI WSACancelAsyncRequest(HANDLE hAsyncTaskHandle);
