// core/Utf8Text.hpp
// Well-formed UTF-8: the length of one sequence, and a text whose ill-formed
// bytes each become U+FFFD, for bytes from outside (file cells, paths) that
// must land in a JSON document or a window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav::core {

//! The replacement character U+FFFD in UTF-8.
inline constexpr std::string_view UTF8_REPLACEMENT = "\xEF\xBF\xBD";

//! Length of the well-formed UTF-8 sequence at `p` (of `n` bytes left, n > 0),
//! 0 when it is ill-formed (a stray continuation, an overlong form, a
//! surrogate, above U+10FFFF or cut short).
[[nodiscard]] std::size_t utf8_sequence_length(const unsigned char* p, std::size_t n) noexcept;

//! `text` is well-formed UTF-8 throughout.
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

//! `text` with each byte that starts no well-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string valid_utf8(std::string_view text);

}  // namespace tav::core
