/*
 * Counts the process's open descriptors through /proc/self/fd, the one opened for the listing
 * included.
 */
#include "TextFilesTesting.h"

namespace textfiletest {

std::size_t OpenFileCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace textfiletest
