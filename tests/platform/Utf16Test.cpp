#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf16, IsValidUtf8AcceptsWellFormedAndRejectsEveryBrokenForm) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {std::string("nul \0 inside", 12), true},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA5", true},  // two, three and four bytes
        {"\xEF\xBF\xBD", true},                                     // the replacement character itself
        {"\xF4\x8F\xBF\xBF", true},                                 // U+10FFFF
        {"bad \xC3\x28 text", false},                               // continuation missing
        {"\x80", false},                                            // stray continuation byte
        {"\xC0\xAF", false},                                        // overlong
        {"\xE0\x80\x80", false},                                    // overlong, three bytes
        {"\xED\xA0\x80", false},                                    // a surrogate
        {"\xF4\x90\x80\x80", false},                                // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},                            // five-byte form
        {"\xE2\x82", false},                                        // cut short at the end
        // Runs of ASCII longer than a word, with what follows them across a word's end
        {"0123456789abcdef\xC3\xA9 then ASCII again", true},
        {"0123456\xC3\xA9\xE2\x82\xAC" "9abcdefgh", true},
        {"0123456789a\xC3\x28" "cdefghijklmnop", false},
        {"0123456789abcdef\xE2\x82", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}
