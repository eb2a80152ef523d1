/*
 * Hands the text straight to the C library's parser and returns its answer unchanged.
 */
#include "SystemInetAddr.h"

#include <arpa/inet.h>

std::uint32_t systemInetAddr(const char* text) {
    return ::inet_addr(text);
}
