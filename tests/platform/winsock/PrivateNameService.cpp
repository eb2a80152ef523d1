/*
 * Sets up the private network, its resolver settings and the name server once per process, and
 * reports on the queries that server has seen. The public functions all go through service(),
 * whose static object is built by whichever call comes first. The outcome is kept for the life of
 * the process, a failure included.
 */
#include "PrivateNameService.h"

#include "PrivateNetwork.h"
#include "PrivateResolver.h"
#include "SlowNameServer.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace privatenames {
namespace {

// Either whyNot is empty and server is set, or whyNot tells what failed and server is null.
struct Service {
    std::string whyNot;
    std::unique_ptr<testnet::SlowNameServer> server;
};

// The texts are in ascending order, which the large-answer test expects to get back. The number is
// the last part of the address, so manyAddresses cannot go beyond 255.
std::vector<std::string> manyAddressTexts() {
    std::vector<std::string> texts;
    for (std::size_t i = 1; i <= manyAddresses; ++i) {
        texts.push_back("192.0.2." + std::to_string(i));
    }
    return texts;
}

Service makeService() {
    Service service;
    service.whyNot = testnet::enterPrivateNetwork();
    // The resolver is set up only once the network has been entered, and the first failure's text
    // is the one kept.
    if (service.whyNot.empty()) {
        // count() gives seconds only because resolverTimeout is declared in seconds. With a single
        // attempt a hanging name costs one timeout, not several.
        service.whyNot = testnet::usePrivateResolver(
            {.timeoutSeconds = static_cast<int>(resolverTimeout.count()), .attempts = 1});
    }
    if (!service.whyNot.empty()) {
        return service;
    }
    // An hour is far beyond the 20-second resolver timeout, so the resolver gives up long before
    // such an answer is due.
    constexpr auto never = std::chrono::hours(1);
    try {
        service.server =
            std::make_unique<testnet::SlowNameServer>(
                testnet::SlowNameServer::Options{
                    .addresses =
                        {
                            {fast, {"192.0.2.1", "192.0.2.2"}},
                            {slowCancelled, {"192.0.2.66"}},
                            {slowReused, {"192.0.2.66"}},
                            {slowCleanedUp, {"192.0.2.66"}},
                            {slowCleanedUpToo, {"192.0.2.66"}},
                            {hangingLoop, {"192.0.2.99"}},
                            {hangingBeside, {"192.0.2.99"}},
                            {hangingAtExit, {"192.0.2.99"}},
                            {hangingAtExitCleanedUp, {"192.0.2.99"}},
                            {noAddresses, {}},
                            {many, manyAddressTexts()},
                        },
                    .canonical = {{fastAlias, fast}, {dangling, "gone.test"}},
                    .delays =
                        {
                            {slowCancelled, slowDelay},
                            {slowReused, slowDelay},
                            {slowCleanedUp, slowDelay},
                            {slowCleanedUpToo, slowDelay},
                            {hangingLoop, never},
                            {hangingBeside, never},
                            {hangingAtExit, never},
                            {hangingAtExitCleanedUp, never},
                        },
                    .failing = {failing},
                });
    } catch (const std::exception& error) {
        // The exception becomes a reason text like the other setup failures, so callers have one
        // way to learn why the service is absent.
        service.whyNot = std::string("cannot start the name server: ") + error.what();
    }
    return service;
}

Service& service() {
    // The setup runs on the thread that makes the first call, so that call has to come from the
    // main thread.
    static Service theService = makeService();
    return theService;
}

} // namespace

std::string useForThisProcess() {
    return service().whyNot;
}

std::size_t queriesFor(std::string_view name) {
    // Without a server the count is 0, and waitForQueries below returns false without waiting.
    return service().server ? service().server->queryCount(name) : 0;
}

bool waitForQueries(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) {
    return service().server && service().server->waitForQuery(name, timeout, count);
}

} // namespace privatenames
