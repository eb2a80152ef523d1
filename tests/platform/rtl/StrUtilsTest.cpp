/*
 * Checks LeftStr on UTF-8 texts, where the count is in characters, not bytes.
 */
#include <gtest/gtest.h>

#include "StrUtils.hpp"

TEST(LeftStr, CountsCharactersAndNeverSplitsOne) {
    const struct {
        const char* text;
        // May exceed the text's length, or be zero or negative, which gives an empty string.
        int count;
        const char* expected;
    } cases[] = {
        {"12;9:5:7;192.0.2.7;23", 40, "12;9:5:7;192.0.2.7;23"}, // shorter: all of it
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"abc", -1, ""},
        {"", 5, ""},
        {"Место вывода", 5, "Место"}, // two bytes a letter
        {"aМb", 2, "aМ"},
        {"€uro", 1, "€"}, // three bytes
        {"😀x", 1, "😀"},   // four bytes
    };
    // EXPECT lets the remaining rows run after a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(LeftStr(c.text, c.count), c.expected) << c.text << " / " << c.count;
}
