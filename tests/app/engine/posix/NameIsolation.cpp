/*
 * Enters the private network, redirects the resolver, then starts a name server that knows no
 * names; the first step to fail leaves its reason in whyNot_ and skips the rest.
 */
#include "NameIsolation.h"

#include <optional>

#include "PrivateNetwork.h"
#include "PrivateResolver.h"
#include "SlowNameServer.h"
#include "winsock.h"

struct NameIsolation::Parts {
    std::optional<testnet::SlowNameServer> names;
};

const int NameIsolation::kUnknownNameError = WSAHOST_NOT_FOUND;

NameIsolation::NameIsolation() : parts_(std::make_unique<Parts>()) {
    whyNot_ = testnet::enterPrivateNetwork();
    if (whyNot_.empty())
        whyNot_ = testnet::usePrivateResolver();
    if (whyNot_.empty())
        parts_->names.emplace(testnet::SlowNameServer::Options{});
}

NameIsolation::~NameIsolation() = default;
