// What a test needs from the machine (root, a namespace, a display, Wine's network): a test
// that cannot have it skips with the reason, and under CI=true fails instead, so that CI never
// passes by skipping.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// True when CI is "true".
bool FailInsteadOfSkip();

} // namespace testsupport

// Skips the test with the reason (or fails it under CI=true) when reasonExpr, a text, is not
// empty. Usable in SetUp() and in test bodies; it leaves the function it is written in.
#define REQUIRE_OR_SKIP(reasonExpr)                                                                \
    do {                                                                                           \
        const std::string requirementReason_ = (reasonExpr);                                       \
        if (!requirementReason_.empty()) {                                                         \
            if (::testsupport::FailInsteadOfSkip())                                                \
                FAIL() << requirementReason_;                                                      \
            GTEST_SKIP() << requirementReason_;                                                    \
        }                                                                                          \
    } while (false)
