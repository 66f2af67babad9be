// storage/candle_number_text.hpp
//
// The candle loader's number reader. Price and volume fields are almost
// always plain decimals ("1.10523", "-42", "17"); those are converted in one
// pass over the text, inline in the loader's row loop. Everything else
// (blanks around the number, exponents, '_' separators, "nan"/"inf" forms,
// long mantissas, refused text) goes to core::parse_double, so the accepted
// texts and every value are exactly those of core::parse_double.
//
// The fast path: a mantissa of at most 2^53 and at most 22 digits after the
// point are both exact doubles, so one IEEE division gives the correctly
// rounded value of the decimal text, the same double std::from_chars (and so
// core::parse_double) gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tav::storage {

namespace candle_number_detail {

inline constexpr std::array<double, 23> EXACT_POWERS_OF_TEN{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr std::uint64_t EXACT_MANTISSA_LIMIT = std::uint64_t{1} << 53;
inline constexpr std::size_t MAX_FAST_DIGITS = 19;  // 19 digits never overflow 64 bits

//! Appends the digits at `p` to `mantissa`; returns where they end.
inline const char* digits(const char* p, const char* end, std::uint64_t& mantissa) noexcept {
    for (; p != end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (d >= 10) {
            break;
        }
        mantissa = mantissa * 10 + d;
    }
    return p;
}

//! The texts the fast path leaves: core::parse_double's reading into `value`.
bool read_other(std::string_view text, double& value);

}  // namespace candle_number_detail

//! Reads `text` as core::parse_double does, bit for bit, into `value`; false
//! (leaving `value` as it is) where core::parse_double refuses the text.
[[gnu::always_inline]] inline bool read_candle_number(std::string_view text, double& value) {
    using namespace candle_number_detail;
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    const char* const whole_end = digits(p, end, mantissa);
    auto count = static_cast<std::size_t>(whole_end - p);
    std::size_t fraction_digits = 0;
    p = whole_end;
    if (p != end && *p == '.') {
        ++p;
        const char* const fraction_end = digits(p, end, mantissa);
        fraction_digits = static_cast<std::size_t>(fraction_end - p);
        count += fraction_digits;
        p = fraction_end;
    }
    if (p != end || count == 0 || count > MAX_FAST_DIGITS || mantissa > EXACT_MANTISSA_LIMIT ||
        fraction_digits >= EXACT_POWERS_OF_TEN.size()) {
        return read_other(text, value);
    }
    const double magnitude = static_cast<double>(mantissa);
    const double unsigned_value = fraction_digits == 0 ? magnitude : magnitude / EXACT_POWERS_OF_TEN[fraction_digits];
    value = negative ? -unsigned_value : unsigned_value;
    return true;
}

//! core::parse_double(text), bit for bit (read_candle_number as an optional).
[[nodiscard]] std::optional<double> parse_candle_number(std::string_view text);

}  // namespace tav::storage
