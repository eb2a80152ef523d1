// The ICMP echo library's three calls. The library is a module loaded at run time
// (LoadLibraryA("icmp.dll")) and bound by these names with GetProcAddress; the declarations
// give their signatures.
#pragma once

#include "ipexport.h"
#include "windef.h"

#define ICMPAPI extern "C" __attribute__((visibility("default")))

// Opens an echo handle (one ICMP socket), or INVALID_HANDLE_VALUE with the last error set.
ICMPAPI HANDLE WINAPI IcmpCreateFile(void);

// Closes the handle; FALSE for a handle that is not open.
ICMPAPI BOOL WINAPI IcmpCloseHandle(HANDLE IcmpHandle);

// Sends one echo request and waits up to Timeout milliseconds for its reply. Returns the
// number of reply records stored at the head of ReplyBuffer (1), or 0 with the last error
// set; after a time-out or an ICMP error the record at the head holds the status too.
ICMPAPI DWORD WINAPI IcmpSendEcho(HANDLE IcmpHandle, IPAddr DestinationAddress, LPVOID RequestData,
                                  WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions,
                                  LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout);

// Function types for binding the calls by name.
typedef HANDLE(WINAPI* PFN_IcmpCreateFile)(void);
typedef BOOL(WINAPI* PFN_IcmpCloseHandle)(HANDLE);
typedef DWORD(WINAPI* PFN_IcmpSendEcho)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION,
                                        LPVOID, DWORD, DWORD);
