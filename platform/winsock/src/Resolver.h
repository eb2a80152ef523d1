// The system's resolver behind a plain interface: the unit that calls it is the only one that
// sees the Linux netdb names, which clash with the platform's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace winsock {

// An IPv4 host as the resolver found it.
struct HostRecord {
    std::string officialName;
    std::vector<std::string> aliases;
    std::vector<std::uint32_t> addresses; // network byte order
};

// The sockets' lookup errors: 11000 plus the resolver's h_errno.
inline constexpr int lookupHostNotFound = 11001;
inline constexpr int lookupTryAgain = 11002;
inline constexpr int lookupNoRecovery = 11003;
inline constexpr int lookupNoData = 11004;

// Looks an IPv4 host up and waits for the answer, however long the resolver takes. 0 with the
// record filled in, else one of the codes above (a null or empty name is not found). Callable
// from any thread.
int resolveHost(const char* name, HostRecord& out);

} // namespace winsock
