// Dotted address text read by the sockets' inet_addr, against the C library's inet_addr.
//
// The two follow the same rules (the forms a.b.c.d, a.b.c, a.b and a; decimal, octal and
// hexadecimal parts; text after a blank ignored) except for a null pointer, which the C
// library does not take and which a text never is; the C library reads blanks and digits by
// its locale, which stays "C" here, the locale a program starts in.
//
// Properties:
// - for every text both give the same address, or both give none;
// - an address written back by inet_ntoa reads as the same address, and a text already in
//   that written form (up to a blank) is written back unchanged.
//
// Input: the text, up to its first null character.
#include <winsock.h>

#include <algorithm>
#include <string>

#include "FuzzInput.h"
#include "SystemInetAddr.h"

namespace {

// Four decimal parts of at most 255, without leading zeros: what inet_ntoa writes.
bool isWrittenForm(const std::string& text) {
    std::size_t parts = 0;
    for (std::size_t begin = 0; begin <= text.size(); ++parts) {
        const std::size_t end = std::min(text.find('.', begin), text.size());
        const std::string part = text.substr(begin, end - begin);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos ||
            (part.size() > 1 && part[0] == '0') || std::stoi(part) > 255)
            return false;
        begin = end + 1;
    }
    return parts == 4;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of its own length with the terminator, so that reading past it is seen.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const u_long address = inet_addr(text.c_str());
    FUZZ_CHECK(address == systemInetAddr(text.c_str()));
    if (address == INADDR_NONE)
        return 0;
    in_addr parsed{};
    parsed.s_addr = address;
    const std::string written = inet_ntoa(parsed);
    FUZZ_CHECK(inet_addr(written.c_str()) == address);
    // The text ends at the first blank (or at the terminator, which std::string keeps).
    const std::string typed = text.substr(0, text.find_first_of(std::string(" \t\n\v\f\r\0", 7)));
    FUZZ_CHECK(!isWrittenForm(typed) || written == typed);
    return 0;
}
