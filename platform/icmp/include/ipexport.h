// Records and status codes of the ICMP echo library.
#pragma once

#include <cstddef>

#include "windef.h"

// IPv4 address in network byte order.
typedef ULONG IPAddr;

// Request option record, 8 bytes. The pointer field has the platform's 32-bit form on every
// host: no request options are sent through it.
typedef struct ip_option_information {
    UCHAR Ttl;
    UCHAR Tos;
    UCHAR Flags;
    UCHAR OptionsSize;
    ULONG OptionsData;
} IP_OPTION_INFORMATION, *PIP_OPTION_INFORMATION;

// Echo reply record, 28 bytes, at the head of the reply buffer. Its two pointer fields are
// 32 bits wide on every host; a 64-bit pointer cannot fit them, so they hold offsets from the
// start of the reply buffer: the echoed data follows the record, and no IP options are stored.
typedef struct icmp_echo_reply {
    IPAddr Address;
    ULONG Status;
    ULONG RoundTripTime;
    USHORT DataSize;
    USHORT Reserved;
    ULONG Data;
    IP_OPTION_INFORMATION Options;
} ICMP_ECHO_REPLY, *PICMP_ECHO_REPLY;

static_assert(sizeof(IP_OPTION_INFORMATION) == 8);
static_assert(offsetof(IP_OPTION_INFORMATION, Ttl) == 0);
static_assert(offsetof(IP_OPTION_INFORMATION, Tos) == 1);
static_assert(offsetof(IP_OPTION_INFORMATION, Flags) == 2);
static_assert(offsetof(IP_OPTION_INFORMATION, OptionsSize) == 3);
static_assert(offsetof(IP_OPTION_INFORMATION, OptionsData) == 4);
static_assert(sizeof(ICMP_ECHO_REPLY) == 28);
static_assert(offsetof(ICMP_ECHO_REPLY, Address) == 0);
static_assert(offsetof(ICMP_ECHO_REPLY, Status) == 4);
static_assert(offsetof(ICMP_ECHO_REPLY, RoundTripTime) == 8);
static_assert(offsetof(ICMP_ECHO_REPLY, DataSize) == 12);
static_assert(offsetof(ICMP_ECHO_REPLY, Reserved) == 14);
static_assert(offsetof(ICMP_ECHO_REPLY, Data) == 16);
static_assert(offsetof(ICMP_ECHO_REPLY, Options) == 20);
static_assert(offsetof(ICMP_ECHO_REPLY, Options) + offsetof(IP_OPTION_INFORMATION, OptionsData) ==
              24);

// Option record flag: don't fragment.
#define IP_FLAG_DF 0x02

// IP status codes, in the record's Status and as the last error.
#define IP_STATUS_BASE 11000
#define IP_SUCCESS 0
#define IP_BUF_TOO_SMALL (IP_STATUS_BASE + 1)
#define IP_DEST_NET_UNREACHABLE (IP_STATUS_BASE + 2)
#define IP_DEST_HOST_UNREACHABLE (IP_STATUS_BASE + 3)
#define IP_DEST_PROT_UNREACHABLE (IP_STATUS_BASE + 4)
#define IP_DEST_PORT_UNREACHABLE (IP_STATUS_BASE + 5)
#define IP_NO_RESOURCES (IP_STATUS_BASE + 6)
#define IP_BAD_OPTION (IP_STATUS_BASE + 7)
#define IP_HW_ERROR (IP_STATUS_BASE + 8)
#define IP_PACKET_TOO_BIG (IP_STATUS_BASE + 9)
#define IP_REQ_TIMED_OUT (IP_STATUS_BASE + 10)
#define IP_BAD_REQ (IP_STATUS_BASE + 11)
#define IP_BAD_ROUTE (IP_STATUS_BASE + 12)
#define IP_TTL_EXPIRED_TRANSIT (IP_STATUS_BASE + 13)
#define IP_TTL_EXPIRED_REASSEM (IP_STATUS_BASE + 14)
#define IP_PARAM_PROBLEM (IP_STATUS_BASE + 15)
#define IP_SOURCE_QUENCH (IP_STATUS_BASE + 16)
#define IP_OPTION_TOO_BIG (IP_STATUS_BASE + 17)
#define IP_BAD_DESTINATION (IP_STATUS_BASE + 18)
#define IP_GENERAL_FAILURE (IP_STATUS_BASE + 50)
