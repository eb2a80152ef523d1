// Keeps the names an engine test looks up from reaching any name server but the test's own:
// on Linux a network namespace and a name server of the test's own that knows no names, on
// Windows the network namespace that scripts/build-windows runs the tests in, which has none.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

class NameIsolation {
public:
    NameIsolation();
    NameIsolation(const NameIsolation&) = delete;
    NameIsolation& operator=(const NameIsolation&) = delete;
    ~NameIsolation();

    // Empty when names are kept in, else why they cannot be.
    const std::string& whyNot() const { return whyNot_; }

    // The resolver's error for a name that does not exist, in here: the test's server says
    // there is no such host; where no server can be reached, the resolver can only say "try
    // again".
    static const int kUnknownNameError;

    // Under CI=true a test that cannot keep its names in fails instead of skipping.
    static bool failInsteadOfSkip();

private:
    struct Parts;
    std::string whyNot_;
    std::unique_ptr<Parts> parts_;
};

// Skips (or under CI=true fails) the test when names cannot be kept in.
#define NAME_ISOLATION_REQUIRE(isolation)                                                          \
    do {                                                                                           \
        if (!(isolation).whyNot().empty()) {                                                       \
            if (NameIsolation::failInsteadOfSkip())                                                \
                FAIL() << (isolation).whyNot();                                                    \
            GTEST_SKIP() << (isolation).whyNot();                                                  \
        }                                                                                          \
    } while (false)
