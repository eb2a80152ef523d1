/*
 * Runs the reentrant resolver call in a loop, doubling its scratch buffer while it asks for room,
 * and turns the outcome into a filled record or a lookup code. The entry that comes back points
 * into the scratch buffer, so its names and addresses are copied out before that buffer is freed
 * on return.
 */
#include "Resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace winsock {
namespace {

// The resolver asks for more room with ERANGE; beyond this an answer is taken as broken.
constexpr std::size_t firstScratchSize = 1024;
constexpr std::size_t largestScratchSize = std::size_t{1} << 20;

int lookupErrorOf(int resolverError) {
    switch (resolverError) {
    case HOST_NOT_FOUND:
        return lookupHostNotFound;
    case TRY_AGAIN:
        return lookupTryAgain;
    case NO_DATA:
        return lookupNoData;
    default: // NO_RECOVERY, and NETDB_INTERNAL: a failure of the resolver itself
        return lookupNoRecovery;
    }
}

// The caller must have checked that addresses are 4 bytes long, as that many are read from each. A
// null list counts as empty.
void copyRecord(const ::hostent& entry, HostRecord& out) {
    out.officialName = entry.h_name != nullptr ? entry.h_name : "";
    out.aliases.clear();
    for (char** alias = entry.h_aliases; alias != nullptr && *alias != nullptr; ++alias) {
        out.aliases.emplace_back(*alias);
    }
    out.addresses.clear();
    for (char** address = entry.h_addr_list; address != nullptr && *address != nullptr; ++address) {
        std::uint32_t networkOrder = 0;
        std::memcpy(&networkOrder, *address, sizeof networkOrder);
        out.addresses.push_back(networkOrder);
    }
}

} // namespace

int resolveHost(const char* name, HostRecord& out) {
    if (name == nullptr || *name == '\0') {
        return lookupHostNotFound;
    }
    std::vector<char> scratch(firstScratchSize);
    for (;;) {
        ::hostent entry{};
        ::hostent* result = nullptr;
        int resolverError = 0;
        const int status = ::gethostbyname_r(name, &entry, scratch.data(), scratch.size(), &result,
                                             &resolverError);
        // Tested before the result, which is null here too and would otherwise pass for a failed
        // lookup.
        if (status == ERANGE) {
            // Doubling from 1024 reaches 1048576 after ten steps; that size is still tried once
            // before giving up.
            if (scratch.size() >= largestScratchSize) {
                return lookupNoRecovery;
            }
            scratch.resize(scratch.size() * 2);
            continue;
        }
        if (result == nullptr) {
            // A null result without an error code must not return 0, which would promise a filled
            // record.
            return resolverError == NETDB_SUCCESS ? lookupHostNotFound
                                                  : lookupErrorOf(resolverError);
        }
        if (result->h_addrtype != AF_INET || result->h_length != 4) {
            return lookupNoData;
        }
        // Earlier failures leave the caller's record untouched; from here on it is overwritten.
        copyRecord(*result, out);
        // An entry always carries a first address: its readers take it without looking.
        return out.addresses.empty() ? lookupNoData : 0;
    }
}

} // namespace winsock
