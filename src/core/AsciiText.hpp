// core/AsciiText.hpp
// Caseless comparison of protocol words (sides, event types, currency codes)
// without building an upper-cased copy.
#pragma once

#include <cstddef>
#include <string_view>

namespace tav::core {

//! `text` with its ASCII letters upper-cased equals `upper` (already upper-case).
[[nodiscard]] constexpr bool equals_upper(std::string_view text, std::string_view upper) noexcept {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
    }
    return true;
}

}  // namespace tav::core
