// storage/candle_number_text.hpp
//
// The candle loader's number reader. Price and volume fields are almost
// always plain decimals ("1.10523", "-42", "17"); those are converted in one
// pass over the text. Everything else (blanks around the number, exponents,
// '_' separators, "nan"/"inf" forms, long mantissas, refused text) goes to
// core::parse_double, so the accepted texts and every value are exactly those
// of core::parse_double.
#pragma once

#include <optional>
#include <string_view>

namespace tav::storage {

//! core::parse_double(text), bit for bit, with a one-pass fast path for
//! [sign] digits [. digits] whose digits fit a double's mantissa exactly.
[[nodiscard]] std::optional<double> parse_candle_number(std::string_view text);

}  // namespace tav::storage
