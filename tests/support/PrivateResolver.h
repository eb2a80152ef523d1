#pragma once

// Points the C library's host-name lookups of this process at a name server on 127.0.0.1:53
// of the test's own network namespace (see SlowNameServer), without touching the machine's
// configuration: the files are replaced only in a private mount namespace.
//
//     REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
//     REQUIRE_OR_SKIP(testnet::usePrivateResolver({.timeoutSeconds = 2}));
//     testnet::SlowNameServer server({.addresses = {{"host.test", {"192.0.2.1"}}}});
//     // gethostbyname_r("host.test", ...) and getaddrinfo now ask the server.
//
// Linux only; needs CAP_SYS_ADMIN (root, or the user namespace enterPrivateNetwork() made).

#include <string>

namespace testnet {

struct ResolverOptions {
    int timeoutSeconds = 5; // how long the resolver waits for each answer, 1..30
    int attempts = 1;       // how many times it sends each query, 1..5
};

// Call after enterPrivateNetwork(), before the process makes any name lookup and before it
// starts threads (threads started earlier keep the machine's files). Moves the calling thread
// into a new mount namespace with every mount private, and mounts over
//   /etc/resolv.conf    "nameserver 127.0.0.1", "search invalid" and the options above,
//   /etc/nsswitch.conf  "hosts: files dns",
//   /etc/hosts          "127.0.0.1 localhost" only.
// The fixed search domain keeps the machine's host name out of the lookups. The C library
// asks for a name with dots as given, and only when that fails for it with ".invalid"
// appended (which the server does not know, so a held-back name costs one timeout); a name
// without dots it asks with ".invalid" first. Once the timeout has passed for every attempt,
// the lookup fails with TRY_AGAIN.
// A file that is a symbolic link is replaced at the link's target; a dangling link's target
// below /run is created on a fresh tmpfs. The name service cache daemon's socket is hidden.
// Returns "" on success, else why it could not.
std::string usePrivateResolver(const ResolverOptions& options = {});

} // namespace testnet
