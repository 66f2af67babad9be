// storage/candle_number_text.cpp
//
// The fast path: a mantissa of at most 2^53 and at most 22 digits after the
// point are both exact doubles, so one IEEE division gives the correctly
// rounded value of the decimal text, the same double std::from_chars (and so
// core::parse_double) gives.
#include "storage/candle_number_text.hpp"

#include <array>
#include <cstdint>

#include "core/NumberText.hpp"

namespace tav::storage {
namespace {

constexpr std::array<double, 23> EXACT_POWERS_OF_TEN{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t EXACT_MANTISSA_LIMIT = std::uint64_t{1} << 53;
constexpr std::size_t MAX_FAST_DIGITS = 19;  // 19 digits never overflow 64 bits

// Appends the digits at `p` to `mantissa`; returns where they end.
const char* candle_number_digits(const char* p, const char* end, std::uint64_t& mantissa) noexcept {
    for (; p != end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (d >= 10) {
            break;
        }
        mantissa = mantissa * 10 + d;
    }
    return p;
}

}  // namespace

std::optional<double> parse_candle_number(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    double sign = 1.0;
    if (p != end && (*p == '+' || *p == '-')) {
        sign = *p == '-' ? -1.0 : 1.0;
        ++p;
    }
    std::uint64_t mantissa = 0;
    const char* const whole_end = candle_number_digits(p, end, mantissa);
    auto digits = static_cast<std::size_t>(whole_end - p);
    std::size_t fraction_digits = 0;
    p = whole_end;
    if (p != end && *p == '.') {
        ++p;
        const char* const fraction_end = candle_number_digits(p, end, mantissa);
        fraction_digits = static_cast<std::size_t>(fraction_end - p);
        digits += fraction_digits;
        p = fraction_end;
    }
    if (p != end || digits == 0 || digits > MAX_FAST_DIGITS || mantissa > EXACT_MANTISSA_LIMIT ||
        fraction_digits >= EXACT_POWERS_OF_TEN.size()) {
        return core::parse_double(text);
    }
    const double magnitude = static_cast<double>(mantissa);
    return sign * (fraction_digits == 0 ? magnitude : magnitude / EXACT_POWERS_OF_TEN[fraction_digits]);
}

}  // namespace tav::storage
