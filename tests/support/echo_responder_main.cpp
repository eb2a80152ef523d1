// Answers echo requests in the current network namespace until SIGINT or SIGTERM.
// Turn the kernel's own answers off first: sysctl net.ipv4.icmp_echo_ignore_all=1.

#include "EchoResponder.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: echo-responder [--delay MS] [--drop-every N] "
                         "[--error TYPE/CODE/REPORTER] [--decoys N]\n");
    return 2;
}

bool parseError(const std::string& text, testnet::IcmpError& error) {
    unsigned type = 0;
    unsigned code = 0;
    char reporter[64] = {};
    in_addr address{};
    if (std::sscanf(text.c_str(), "%u/%u/%63s", &type, &code, reporter) != 3 || type > 255 ||
        code > 255 || ::inet_pton(AF_INET, reporter, &address) != 1) {
        return false;
    }
    error = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(code), address.s_addr};
    return true;
}

// N decoys, taking the kinds in turn. Duplicates are left out: they are real answers.
std::vector<testnet::Decoy> decoyMix(unsigned long count) {
    constexpr testnet::Decoy kKinds[] = {
        testnet::Decoy::WrongIdentifier, testnet::Decoy::WrongSequence,
        testnet::Decoy::BadChecksum,     testnet::Decoy::TruncatedPayload,
        testnet::Decoy::AlteredPayload,  testnet::Decoy::OtherSource,
    };
    std::vector<testnet::Decoy> decoys;
    for (unsigned long i = 0; i < count; ++i)
        decoys.push_back(kKinds[i % std::size(kKinds)]);
    return decoys;
}

} // namespace

int main(int argc, char** argv) {
    testnet::Behaviour behaviour;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (i + 1 >= argc) {
                return usage();
            }
            const std::string value = argv[++i];
            if (option == "--delay") {
                behaviour.delay = std::chrono::milliseconds(std::stoul(value));
            } else if (option == "--drop-every") {
                const unsigned long every = std::stoul(value);
                if (every == 0) {
                    return usage();
                }
                behaviour.dropPattern.assign(every, false);
                behaviour.dropPattern.back() = true;
            } else if (option == "--error") {
                testnet::IcmpError error{};
                if (!parseError(value, error)) {
                    return usage();
                }
                behaviour.error = error;
            } else if (option == "--decoys") {
                behaviour.decoys = decoyMix(std::stoul(value));
            } else {
                return usage();
            }
        }
    } catch (const std::logic_error&) { // stoul on something that is not a number
        return usage();
    }

    // Block the stop signals before the responder's thread exists, so it inherits the mask and
    // only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        testnet::EchoResponder responder(behaviour);
        std::fprintf(stderr, "echo-responder: answering echo requests; SIGINT or SIGTERM stops\n");
        int received = 0;
        sigwait(&stopSignals, &received);
        std::fprintf(stderr, "echo-responder: %zu requests seen\n", responder.requestCount());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "echo-responder: %s\n", failure.what());
        return 1;
    }
    return 0;
}
