// providers/http/AsciiText.hpp
//
// Letter case of protocol and provider texts (header names, kinds, asset
// classes), which are ASCII whatever the locale.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace tav::providers::http {

[[nodiscard]] inline char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return ascii_lower(c); });
    return out;
}

[[nodiscard]] inline bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace tav::providers::http
