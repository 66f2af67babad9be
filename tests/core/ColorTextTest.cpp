#include "core/ColorText.hpp"

#include <gtest/gtest.h>

namespace tav::core {
namespace {

TEST(ColorText, OnlyHashAndSixHexDigitsPass) {
    EXPECT_TRUE(is_strict_hex_color("#1A2b3C"));
    for (const char* text : {"", "#12345", "#1234567", "123456#", "#12345g", " #123456", "#123456 ",
                             "red; background-image:url(x)", "#12345\n"}) {
        EXPECT_FALSE(is_strict_hex_color(text)) << text;
    }
}

}  // namespace
}  // namespace tav::core
