// core/ColorText.hpp
// The one test for colour text that may be placed in a style sheet: exactly
// "#" and six hexadecimal digits, so stored or pasted text can never carry
// further style rules along with it.
#pragma once

#include <string_view>

namespace tav::core {

[[nodiscard]] constexpr bool is_strict_hex_color(std::string_view text) noexcept {
    if (text.size() != 7 || text[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace tav::core
