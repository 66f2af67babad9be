// core/AsciiTitleCase.hpp
// Title case of ASCII words, for display texts made from codes
// ("primary_verification" shown as "Primary Verification").
#pragma once

#include <string>
#include <string_view>

namespace tav::core {

//! Each run of ASCII letters capitalised, everything else lower case, a letter
//! after any non-letter starting a word: "forex factory" gives "Forex Factory".
//! Other bytes pass through unchanged.
[[nodiscard]] inline std::string ascii_title_case(std::string_view text) {
    std::string out(text);
    bool in_word = false;
    for (char& c : out) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (in_word && upper) {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!in_word && lower) {
            c = static_cast<char>(c - 'a' + 'A');
        }
        in_word = upper || lower;
    }
    return out;
}

}  // namespace tav::core
