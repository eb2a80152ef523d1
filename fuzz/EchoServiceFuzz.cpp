// The messages between the echo library and its helper, as either side reads them from the
// socket pair.
//
// Properties:
// - no read outside the message, and the payload or data lies inside it;
// - a message is taken as a request, an answer or a greeting exactly when it is the encoding
//   of what was decoded: encoding the decoded fields gives the message back byte for byte, so
//   that no two messages mean the same and nothing in one is left unread;
// - a decoded request or answer carries at most 65507 bytes, and an answer carries data only
//   with status 0.
//
// Input: the message itself, as it would arrive.
#include "EchoServiceProtocol.h"

#include <algorithm>
#include <vector>

#include "FuzzInput.h"

using icmp::Bytes;

namespace {

template <std::size_t N>
bool encodesTo(const std::array<std::byte, N>& header, Bytes rest, Bytes message) {
    return message.size() == N + rest.size() &&
           std::equal(header.begin(), header.end(), message.begin()) &&
           std::equal(rest.begin(), rest.end(), message.begin() + N);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input(data, size);
    const std::vector<std::byte> message = input.copyRest();

    icmp::ServiceRequest request;
    if (icmp::decodeRequest(message, request) == nullptr) {
        FUZZ_CHECK(request.payload.size() <= icmp::kMaxEchoPayload);
        FUZZ_CHECK(encodesTo(icmp::encodeRequestHeader(request), request.payload, message));
    }
    icmp::ServiceAnswer answer;
    if (icmp::decodeAnswer(message, answer) == nullptr) {
        FUZZ_CHECK(answer.data.size() <= icmp::kMaxEchoPayload);
        FUZZ_CHECK(answer.status == 0 || answer.data.empty());
        FUZZ_CHECK(encodesTo(icmp::encodeAnswerHeader(answer), answer.data, message));
    }
    std::uint32_t error = 0;
    if (icmp::decodeGreeting(message, error) == nullptr)
        FUZZ_CHECK(encodesTo(icmp::encodeGreeting(error), {}, message));
    return 0;
}
