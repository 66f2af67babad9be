// tests/core/Utf8TextTest.cpp
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Utf8Text.hpp"

namespace tav::core {
namespace {

TEST(Utf8Text, IllFormedBytesEachBecomeTheReplacementCharacter) {
    const std::string r(UTF8_REPLACEMENT);
    struct Case {
        std::string text;
        std::string valid;
    };
    const std::vector<Case> cases{
        {"plain ASCII, longer than one eight-byte step", "plain ASCII, longer than one eight-byte step"},
        {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x93\x88", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x93\x88"},
        {"2024-03-01\xA8" "10:00", "2024-03-01" + r + "10:00"},  // a stray continuation byte
        {"\xC3", r},                                             // cut short at the end
        {"\xE2\x82", r + r},                                     // cut short: each byte replaced
        {"\xC0\xAF", r + r},                                     // overlong
        {"\xED\xA0\x80", r + r + r},                             // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},                     // above U+10FFFF
        {"\xFF" "a", r + "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(valid_utf8(c.text), c.valid);
        EXPECT_EQ(is_valid_utf8(c.text), c.text == c.valid);
        EXPECT_TRUE(is_valid_utf8(valid_utf8(c.text)));
    }
}

}  // namespace
}  // namespace tav::core
