// The socket pair between the echo library and its helper: one message per datagram.
#pragma once

#include "EchoPacket.h"
#include "EchoPath.h"
#include "EchoServiceProtocol.h"

namespace icmp {

// Sends `header` and `body` as one message, without SIGPIPE when the other end is gone. True
// when all of it went.
bool sendMessage(int channel, Bytes header, Bytes body);

// An echo's outcome as the helper answers it (data only with a reply), and back.
ServiceAnswer answerFor(const EchoOutcome& outcome);
EchoOutcome outcomeOf(const ServiceAnswer& answer);

} // namespace icmp
