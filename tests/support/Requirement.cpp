/*
 * Compares the CI environment variable with "true" exactly; unset means skip.
 */
#include "Requirement.h"

#include <cstdlib>
#include <string_view>

namespace testsupport {

bool FailInsteadOfSkip() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

} // namespace testsupport
