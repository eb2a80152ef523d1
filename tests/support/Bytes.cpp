/*
 * Copies raw memory into a Bytes value and prints such values as two-digit hex.
 */
#include "Bytes.h"

#include <cstdio>
#include <ostream>

namespace testsupport {

void PrintTo(const Bytes& bytes, std::ostream* out) {
    *out << bytes.values.size() << " bytes:";
    for (std::size_t i = 0; i < bytes.values.size(); ++i) {
        // Room for two digits and the terminator; the bar comes before bytes 16, 32 and so on.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", bytes.values[i]);
        *out << (i % 16 == 0 && i != 0 ? " | " : " ") << hex;
    }
}

Bytes BytesAt(const void* data, std::size_t size) {
    const auto* first = static_cast<const unsigned char*>(data);
    return Bytes{std::vector<unsigned char>(first, first + size)};
}

} // namespace testsupport
