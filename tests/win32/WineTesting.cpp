/*
 * Answers both checks from environment variables alone, without probing the network or opening the
 * display.
 */
#include "WineTesting.h"

#include <cstdlib>

namespace winetest {

std::string privateNetwork() {
    const char* mark = std::getenv("PINGMON_PRIVATE_NETWORK");
    // Only exactly "1" passes; the null test comes first because std::string cannot be built from
    // null.
    if (mark != nullptr && std::string(mark) == "1")
        return "";
    return "not inside the tests' own network namespace (run scripts/test-windows as root)";
}

std::string display() {
    const char* name = std::getenv("DISPLAY");
    // A DISPLAY that is set but empty counts as none.
    if (name != nullptr && *name != '\0')
        return "";
    return "no display for windows (DISPLAY is not set)";
}

} // namespace winetest
