/*
 * Counts the process's open handles of every kind, not files alone.
 */
#include "TextFilesTesting.h"

#include "windows.h"

namespace textfiletest {

std::size_t OpenFileCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

} // namespace textfiletest
