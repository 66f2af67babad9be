// news/NewsText.hpp
//
// The few text foldings of the news code. Calendar feeds are English and
// their codes ASCII, so case folding touches ASCII letters only; other bytes
// (UTF-8 sequences of titles) pass through unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "replay/tick_preparation_text.hpp"

namespace tav::news {

using replay::upper_ascii;

[[nodiscard]] std::string lower_ascii(std::string_view text);
//! Each run of letters capitalised, everything else lower case, a letter after any
//! non-letter starting a word: "forex factory" gives "Forex Factory", "passed" "Passed".
[[nodiscard]] std::string title_case(std::string_view text);
//! `bytes` read as UTF-8 with a leading byte-order mark dropped; nullopt when they are not
//! valid UTF-8.
[[nodiscard]] std::optional<std::string_view> utf8_sig_text(std::string_view bytes) noexcept;

}  // namespace tav::news
