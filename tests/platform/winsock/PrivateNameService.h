// The tests' own name server, for this whole process: the first call moves the calling thread
// (the main thread, before any lookup worker exists) into a private network and mount
// namespace whose resolver asks the server, so every worker started later asks it too.
// Workers live on from test to test, so the namespace is made once and never changed.
//
// This header names no system socket type: the tests that include it include winsock.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace privatenames {

using namespace std::chrono_literals;

// Answered at once: 192.0.2.1 and 192.0.2.2; "www.fast.test" is an alias of it.
inline constexpr char fast[] = "fast.test";
inline constexpr char fastAlias[] = "www.fast.test";
// 100 addresses, 192.0.2.1 to 192.0.2.100: more than a MAXGETHOSTSTRUCT buffer holds, and more
// than the resolver's first scratch buffer (the answer comes over TCP).
inline constexpr char many[] = "many.test";
inline constexpr std::size_t manyAddresses = 100;
// Answered with 192.0.2.66 after slowDelay, each under its own name so its queries count apart.
inline constexpr char slowCancelled[] = "slow-cancelled.test";
inline constexpr char slowReused[] = "slow-reused.test";
inline constexpr char slowCleanedUp[] = "slow-cleaned-up.test";
inline constexpr char slowCleanedUpToo[] = "slow-cleaned-up-too.test";
inline constexpr auto slowDelay = 2s;
// Never answered in time: the resolver gives up after resolverTimeout.
inline constexpr char hangingLoop[] = "hang-loop.test";
inline constexpr char hangingBeside[] = "hang-beside.test";
inline constexpr char hangingAtExit[] = "hang-at-exit.test";
inline constexpr char hangingAtExitCleanedUp[] = "hang-at-exit-cleaned-up.test";
inline constexpr auto resolverTimeout = 20s;
// The resolver's failures: SERVFAIL, a known name without addresses, a CNAME to nowhere.
inline constexpr char failing[] = "failing.test";
inline constexpr char noAddresses[] = "no-addresses.test";
inline constexpr char dangling[] = "dangling.test";
// Any name the server does not know is answered NXDOMAIN.

// "" once this process's lookups go to the server (set up on the first call), else why not.
std::string useForThisProcess();

std::size_t queriesFor(std::string_view name);
// True once queriesFor(name) >= count.
bool waitForQueries(std::string_view name, std::size_t count, std::chrono::milliseconds timeout);

} // namespace privatenames
