// Keeps the names an engine test looks up from reaching any name server but the test's own:
// on Linux a network namespace and a name server of the test's own that knows no names, on
// Windows the network namespace that scripts/build-windows runs the tests in, which has none.
#pragma once

#include <memory>
#include <string>

#include "Requirement.h"

class NameIsolation {
public:
    NameIsolation();
    NameIsolation(const NameIsolation&) = delete;
    NameIsolation& operator=(const NameIsolation&) = delete;
    ~NameIsolation();

    // Empty when names are kept in, else why they cannot be (for REQUIRE_OR_SKIP).
    const std::string& whyNot() const { return whyNot_; }

    // The resolver's error for a name that does not exist, in here: the test's server says
    // there is no such host; where no server can be reached, the resolver can only say "try
    // again".
    static const int kUnknownNameError;

private:
    struct Parts;
    std::string whyNot_;
    std::unique_ptr<Parts> parts_;
};
