// core/Decimal.cpp
//
// The algorithms mirror Python's decimal.py (the reference for our numbers):
// addition aligns exponents and stands in a single "sticky" unit for an
// operand lying wholly below the rounding position, division computes
// PRECISION + 1 digits and nudges an inexact quotient off a tie, and every
// result goes through finish(), the counterpart of Python's _fix().
//
// Coefficients are below 2^128, so aligned operands stay below 10^68 and
// products below 2^256: 256-bit intermediates never overflow.
#include "core/Decimal.hpp"

#include "core/Errors.hpp"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tav::core {

namespace {

using U128 = Decimal::Coefficient;
using U256 = boost::multiprecision::uint256_t;

constexpr std::int64_t ETOP = Decimal::EMAX - Decimal::PRECISION + 1;
constexpr int MAX_POW10_128 = 38;  // 10^38 < 2^128 < 10^39
constexpr int MAX_POW10_256 = 77;  // 10^77 < 2^256 < 10^78

const char* const DIVISION_BY_ZERO = "Decimal division by zero";
const char* const INVALID_OPERATION = "Decimal operation is invalid";
const char* const OVERFLOW_MESSAGE = "Decimal overflow";

constexpr std::array<U128, MAX_POW10_128 + 1> make_pow10_128() {
    std::array<U128, MAX_POW10_128 + 1> table{};
    U128 value = 1;
    for (auto& entry : table) {
        entry = value;
        value *= 10;
    }
    return table;
}
constexpr auto POW10_128 = make_pow10_128();
constexpr U128 MAX_COEFFICIENT = POW10_128[Decimal::PRECISION];  // exclusive

U256 to_wide(U128 value) {
    U256 wide = static_cast<std::uint64_t>(value >> 64);
    wide <<= 64;
    wide |= static_cast<std::uint64_t>(value);
    return wide;
}

U128 to_narrow(const U256& value) {
    const auto low = static_cast<std::uint64_t>(value & std::numeric_limits<std::uint64_t>::max());
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return (U128(high) << 64) | low;
}

const std::array<U256, MAX_POW10_256 + 1>& pow10_256() {
    static const auto table = [] {
        std::array<U256, MAX_POW10_256 + 1> result;
        U256 value = 1;
        for (auto& entry : result) {
            entry = value;
            value *= 10;
        }
        return result;
    }();
    return table;
}

int digit_count(U128 value) {
    // From the bit length: floor(bits * log10(2)) digits, or one more when the
    // value reaches the next power (1233 / 4096 is log10(2) rounded up).
    if (value == 0) return 1;
    const auto high = static_cast<std::uint64_t>(value >> 64);
    const int bits = high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<std::uint64_t>(value));
    const int guess = (bits * 1233) >> 12;
    return guess + (value >= POW10_128[static_cast<std::size_t>(guess)] ? 1 : 0);
}

int digit_count(const U256& value) {
    const auto& table = pow10_256();
    const auto it = std::upper_bound(table.begin() + 1, table.end(), value);
    return static_cast<int>(it - table.begin());
}

enum class Rest { ZERO, BELOW_HALF, HALF, ABOVE_HALF };

bool rounds_up(Rest rest, bool odd, bool negative, Rounding rounding) {
    switch (rounding) {
    case Rounding::DOWN: return false;
    case Rounding::HALF_UP: return rest == Rest::HALF || rest == Rest::ABOVE_HALF;
    case Rounding::HALF_EVEN: return rest == Rest::ABOVE_HALF || (rest == Rest::HALF && odd);
    case Rounding::FLOOR: return negative && rest != Rest::ZERO;
    case Rounding::CEILING: return !negative && rest != Rest::ZERO;
    }
    return false;
}

Rest classify(const U256& rest, const U256& half) {
    if (rest == 0) return Rest::ZERO;
    if (rest < half) return Rest::BELOW_HALF;
    return rest == half ? Rest::HALF : Rest::ABOVE_HALF;
}

//! The value without its `drop` lowest digits, rounded by what was dropped.
U256 drop_digits(const U256& value, std::int64_t drop, bool negative, Rounding rounding) {
    if (drop <= 0) return value;
    U256 kept;
    Rest rest;
    if (drop <= MAX_POW10_256) {
        const U256& divisor = pow10_256()[static_cast<std::size_t>(drop)];
        U256 remainder;
        boost::multiprecision::divide_qr(value, divisor, kept, remainder);
        rest = classify(remainder, divisor >> 1);
    } else {
        // Every value is below 2^256 < 5 * 10^77: nothing is kept, less than half dropped.
        kept = 0;
        rest = value == 0 ? Rest::ZERO : Rest::BELOW_HALF;
    }
    if (rounds_up(rest, boost::multiprecision::bit_test(kept, 0), negative, rounding)) ++kept;
    return kept;
}

U128 drop_digits_128(U128 value, int drop, bool negative, Rounding rounding) {
    const U128 divisor = POW10_128[static_cast<std::size_t>(drop)];
    U128 kept = value / divisor;
    const U128 remainder = value % divisor;
    const U128 half = divisor / 2;
    const Rest rest = remainder == 0   ? Rest::ZERO
                      : remainder < half ? Rest::BELOW_HALF
                      : remainder == half ? Rest::HALF
                                          : Rest::ABOVE_HALF;
    if (rounds_up(rest, (kept & 1) != 0, negative, rounding)) ++kept;
    return kept;
}

std::int64_t adjusted(const Decimal& value) { return value.exponent() + value.digits() - 1; }

//! Writes the digits of `value` to end just before `end`; returns their start.
char* write_digits(U128 value, char* end) noexcept {
    char* cursor = end;
    // Whole 64-bit chunks first: 128-bit division by ten is a library call.
    while (value > std::numeric_limits<std::uint64_t>::max()) {
        constexpr std::uint64_t CHUNK = 10'000'000'000'000'000'000ULL;  // 10^19
        auto low = static_cast<std::uint64_t>(value % CHUNK);
        value /= CHUNK;
        for (int i = 0; i < 19; ++i) {
            *--cursor = static_cast<char>('0' + low % 10);
            low /= 10;
        }
    }
    auto rest = static_cast<std::uint64_t>(value);
    do {
        *--cursor = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    return cursor;
}

std::string coefficient_text(U128 value) {
    char buffer[40];
    char* end = buffer + sizeof buffer;
    return std::string(write_digits(value, end), end);
}

}  // namespace

struct DecimalOps {
    static Decimal make(bool negative, U128 coefficient, std::int64_t exponent) noexcept {
        return Decimal(negative, coefficient, static_cast<std::int32_t>(exponent));
    }

    //! Brings an exact result into the context: 28 digits half-even, the exponent
    //! range, subnormal rounding. False when the result overflows.
    static bool finish_into(bool negative, const U256& coefficient, std::int64_t exponent,
                            Decimal& out) noexcept {
        if (coefficient == 0) {
            out = make(negative, 0, std::clamp<std::int64_t>(exponent, Decimal::ETINY, Decimal::EMAX));
            return true;
        }
        const int count = digit_count(coefficient);
        std::int64_t exponent_min = count + exponent - Decimal::PRECISION;
        if (exponent_min > ETOP) return false;
        exponent_min = std::max<std::int64_t>(exponent_min, Decimal::ETINY);
        if (exponent >= exponent_min) {
            out = make(negative, to_narrow(coefficient), exponent);
            return true;
        }
        U256 kept = drop_digits(coefficient, exponent_min - exponent, negative, Rounding::HALF_EVEN);
        if (kept == pow10_256()[Decimal::PRECISION]) {
            kept = pow10_256()[Decimal::PRECISION - 1];
            ++exponent_min;
            if (exponent_min > ETOP) return false;
        }
        out = make(negative, to_narrow(kept), exponent_min);
        return true;
    }

    //! finish_into() for a 128-bit coefficient, without wide arithmetic in the usual cases.
    static bool finish_into(bool negative, U128 coefficient, std::int64_t exponent, Decimal& out) noexcept {
        if (coefficient == 0) {
            out = make(negative, 0, std::clamp<std::int64_t>(exponent, Decimal::ETINY, Decimal::EMAX));
            return true;
        }
        const int count = digit_count(coefficient);
        std::int64_t exponent_min = count + exponent - Decimal::PRECISION;
        if (exponent_min > ETOP) return false;
        exponent_min = std::max<std::int64_t>(exponent_min, Decimal::ETINY);
        if (exponent >= exponent_min) {
            out = make(negative, coefficient, exponent);
            return true;
        }
        const std::int64_t drop = exponent_min - exponent;
        if (drop > MAX_POW10_128) return finish_into(negative, to_wide(coefficient), exponent, out);
        U128 kept = drop_digits_128(coefficient, static_cast<int>(drop), negative, Rounding::HALF_EVEN);
        if (kept == MAX_COEFFICIENT) {
            kept = POW10_128[Decimal::PRECISION - 1];
            ++exponent_min;
            if (exponent_min > ETOP) return false;
        }
        out = make(negative, kept, exponent_min);
        return true;
    }

    static Decimal finish(bool negative, U128 coefficient, std::int64_t exponent) {
        Decimal out;
        if (!finish_into(negative, coefficient, exponent, out)) throw ValueError(OVERFLOW_MESSAGE);
        return out;
    }

    static Decimal finish(bool negative, const U256& coefficient, std::int64_t exponent) {
        Decimal out;
        if (!finish_into(negative, coefficient, exponent, out)) throw ValueError(OVERFLOW_MESSAGE);
        return out;
    }

    //! finish() for a value already held: only coefficients beyond 28 digits change.
    static Decimal refinish(bool negative, const Decimal& value) {
        if (value.coefficient_ < MAX_COEFFICIENT) {
            return make(negative, value.coefficient_, value.exponent_);
        }
        return finish(negative, value.coefficient_, value.exponent_);
    }

    static Decimal add(const Decimal& a, bool b_negative, const Decimal& b) {
        const U128 ac = a.coefficient_;
        const U128 bc = b.coefficient_;
        const bool a_negative = a.negative_;

        // The common case: short coefficients with close exponents add in 128 bits.
        const std::int64_t diff = std::int64_t{a.exponent_} - b.exponent_;
        if (ac < MAX_COEFFICIENT && bc < MAX_COEFFICIENT && diff >= -9 && diff <= 9) {
            const std::int64_t exponent = std::min(a.exponent_, b.exponent_);
            const U128 x = diff > 0 ? ac * POW10_128[static_cast<std::size_t>(diff)] : ac;
            const U128 y = diff < 0 ? bc * POW10_128[static_cast<std::size_t>(-diff)] : bc;
            bool negative;
            U128 sum;
            if (a_negative == b_negative) {
                sum = x + y;
                negative = a_negative;
            } else if (x >= y) {
                sum = x - y;
                negative = a_negative;
            } else {
                sum = y - x;
                negative = b_negative;
            }
            if (sum == 0) {
                // Two zeros keep a shared minus; a cancellation gives plus zero.
                negative = ac == 0 && bc == 0 && a_negative && b_negative;
                return make(negative, 0, exponent);
            }
            // At most PRECISION digits, led by a digit at or below EMAX: exact as it stands.
            if (sum < MAX_COEFFICIENT && exponent <= ETOP) return make(negative, sum, exponent);
            return finish(negative, sum, exponent);
        }
        return add_wide(a, b_negative, b);
    }

    static Decimal add_wide(const Decimal& a, bool b_negative, const Decimal& b) {
        std::int64_t exponent = std::min(a.exponent_, b.exponent_);
        if (a.is_zero() && b.is_zero()) {
            return finish(a.negative_ && b_negative, 0, exponent);
        }
        if (a.is_zero() || b.is_zero()) {
            // Zero with a smaller exponent pads the other operand, at most PRECISION + 1 places.
            const Decimal& other = a.is_zero() ? b : a;
            const bool negative = a.is_zero() ? b_negative : a.negative_;
            exponent = std::max<std::int64_t>(exponent, std::int64_t{other.exponent_} - Decimal::PRECISION - 1);
            const auto pad = static_cast<std::size_t>(other.exponent_ - exponent);
            return finish(negative, to_wide(other.coefficient_) * pow10_256()[pad], exponent);
        }

        // Align on the smaller exponent; an operand wholly below the rounding
        // position of the other acts as one unit just below it (same rounding).
        const bool a_is_high = a.exponent_ >= b.exponent_;
        const Decimal& high = a_is_high ? a : b;
        const Decimal& low = a_is_high ? b : a;
        const bool high_negative = a_is_high ? a.negative_ : b_negative;
        const bool low_negative = a_is_high ? b_negative : a.negative_;

        const int high_digits = high.digits();
        const std::int64_t sticky_exponent =
            high.exponent_ + std::min<std::int64_t>(-1, high_digits - Decimal::PRECISION - 2);
        U256 low_coefficient = to_wide(low.coefficient_);
        std::int64_t low_exponent = low.exponent_;
        if (low.digits() + low_exponent - 1 < sticky_exponent) {
            low_coefficient = 1;
            low_exponent = sticky_exponent;
        }
        const U256 high_coefficient =
            to_wide(high.coefficient_) * pow10_256()[static_cast<std::size_t>(high.exponent_ - low_exponent)];

        if (high_negative == low_negative) {
            return finish(high_negative, high_coefficient + low_coefficient, low_exponent);
        }
        if (high_coefficient == low_coefficient) return finish(false, 0, exponent);
        if (high_coefficient > low_coefficient) {
            return finish(high_negative, high_coefficient - low_coefficient, low_exponent);
        }
        return finish(low_negative, low_coefficient - high_coefficient, low_exponent);
    }

    static Decimal multiply(const Decimal& a, const Decimal& b) {
        const bool negative = a.negative_ != b.negative_;
        const std::int64_t exponent = std::int64_t{a.exponent_} + b.exponent_;
        constexpr U128 HALF_LIMIT = U128(1) << 64;
        if (a.coefficient_ < HALF_LIMIT && b.coefficient_ < HALF_LIMIT) {
            const U128 product = a.coefficient_ * b.coefficient_;
            if (product < MAX_COEFFICIENT && exponent >= Decimal::ETINY && exponent <= ETOP) {
                return make(negative, product, exponent);
            }
            return finish(negative, product, exponent);
        }
        return finish(negative, to_wide(a.coefficient_) * to_wide(b.coefficient_), exponent);
    }

    static Decimal divide(const Decimal& a, const Decimal& b) {
        if (b.is_zero()) throw ValueError(a.is_zero() ? INVALID_OPERATION : DIVISION_BY_ZERO);
        const bool negative = a.negative_ != b.negative_;
        const std::int64_t ideal_exponent = std::int64_t{a.exponent_} - b.exponent_;
        if (a.is_zero()) return finish(negative, 0, ideal_exponent);

        // PRECISION + 1 or + 2 quotient digits: enough to round correctly.
        const int shift = b.digits() - a.digits() + Decimal::PRECISION + 1;
        std::int64_t exponent = ideal_exponent - shift;
        if (shift >= 0 && a.digits() + shift <= MAX_POW10_128) {
            // Divisors of up to 9 digits: the scaled dividend still fits 128 bits.
            const U128 dividend = a.coefficient_ * POW10_128[static_cast<std::size_t>(shift)];
            U128 quotient = dividend / b.coefficient_;
            if (dividend % b.coefficient_ != 0) {
                if (quotient % 5 == 0) ++quotient;
            } else {
                while (exponent < ideal_exponent && quotient % 10 == 0) {
                    quotient /= 10;
                    ++exponent;
                }
            }
            return finish(negative, quotient, exponent);
        }
        U256 quotient;
        U256 remainder;
        if (shift >= 0) {
            boost::multiprecision::divide_qr(to_wide(a.coefficient_) * pow10_256()[static_cast<std::size_t>(shift)],
                                             to_wide(b.coefficient_), quotient, remainder);
        } else {
            boost::multiprecision::divide_qr(
                to_wide(a.coefficient_),
                to_wide(b.coefficient_) * pow10_256()[static_cast<std::size_t>(-shift)], quotient,
                remainder);
        }
        if (remainder != 0) {
            // Inexact: a final 0 or 5 would read as exact or as a tie; 1 or 6 rounds the same way.
            if ((quotient % 5) == 0) ++quotient;
        } else {
            while (exponent < ideal_exponent && (quotient % 10) == 0) {
                quotient /= 10;
                ++exponent;
            }
        }
        return finish(negative, quotient, exponent);
    }

    static Decimal remainder(const Decimal& a, const Decimal& b) {
        if (b.is_zero()) throw ValueError(INVALID_OPERATION);
        const std::int64_t ideal_exponent = std::min(a.exponent_, b.exponent_);
        const std::int64_t exponent_diff = adjusted(a) - adjusted(b);
        if (a.is_zero() || exponent_diff <= -2) {
            // |a| < |b|: the remainder is a itself at the ideal exponent.
            const auto pad = static_cast<std::size_t>(a.exponent_ - ideal_exponent);
            return finish(a.negative_, to_wide(a.coefficient_) * pow10_256()[pad], ideal_exponent);
        }
        if (exponent_diff <= Decimal::PRECISION) {
            U256 x = to_wide(a.coefficient_);
            U256 y = to_wide(b.coefficient_);
            if (a.exponent_ >= b.exponent_) {
                x *= pow10_256()[static_cast<std::size_t>(a.exponent_ - b.exponent_)];
            } else {
                y *= pow10_256()[static_cast<std::size_t>(b.exponent_ - a.exponent_)];
            }
            U256 quotient;
            U256 rest;
            boost::multiprecision::divide_qr(x, y, quotient, rest);
            if (quotient < pow10_256()[Decimal::PRECISION]) return finish(a.negative_, rest, ideal_exponent);
        }
        // The integer quotient would need more than PRECISION digits.
        throw ValueError(INVALID_OPERATION);
    }

    static Decimal quantize(const Decimal& value, std::int32_t target, Rounding rounding) {
        if (target < Decimal::ETINY || target > Decimal::EMAX) throw ValueError(INVALID_OPERATION);
        if (value.is_zero()) return make(value.negative_, 0, target);
        if (adjusted(value) - target + 1 > Decimal::PRECISION) throw ValueError(INVALID_OPERATION);
        U128 coefficient;
        if (value.exponent_ >= target) {
            // At most PRECISION digits after padding, by the check above.
            coefficient = value.coefficient_ * POW10_128[static_cast<std::size_t>(value.exponent_ - target)];
        } else {
            const std::int64_t drop = std::int64_t{target} - value.exponent_;
            if (drop <= MAX_POW10_128) {
                coefficient = drop_digits_128(value.coefficient_, static_cast<int>(drop), value.negative_, rounding);
            } else {
                coefficient = to_narrow(drop_digits(to_wide(value.coefficient_), drop, value.negative_, rounding));
            }
            if (coefficient >= MAX_COEFFICIENT) throw ValueError(INVALID_OPERATION);
        }
        return make(value.negative_, coefficient, target);
    }

    enum class ParseStatus { OK, INVALID, OVERFLOW };

    static bool is_space(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    static ParseStatus parse(std::string_view text, Decimal& out) noexcept {
        while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
        while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
        std::size_t i = 0;
        const std::size_t n = text.size();
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };

        const std::size_t int_begin = i;
        while (i < n && is_digit(text[i])) ++i;
        const std::string_view int_part = text.substr(int_begin, i - int_begin);
        std::string_view frac_part;
        if (i < n && text[i] == '.') {
            const std::size_t frac_begin = ++i;
            while (i < n && is_digit(text[i])) ++i;
            frac_part = text.substr(frac_begin, i - frac_begin);
        }
        if (int_part.empty() && frac_part.empty()) return ParseStatus::INVALID;

        // Exponents far beyond any representable value saturate; the range check decides.
        constexpr std::int64_t EXPONENT_CAP = std::int64_t{1} << 40;
        std::int64_t written_exponent = 0;
        if (i < n && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            bool exponent_negative = false;
            if (i < n && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
            const std::size_t exponent_begin = i;
            while (i < n && is_digit(text[i])) {
                written_exponent = std::min(written_exponent * 10 + (text[i] - '0'), EXPONENT_CAP);
                ++i;
            }
            if (i == exponent_begin) return ParseStatus::INVALID;
            if (exponent_negative) written_exponent = -written_exponent;
        }
        if (i != n) return ParseStatus::INVALID;

        std::int64_t exponent = written_exponent - static_cast<std::int64_t>(frac_part.size());
        // Significant digits, read across the point.
        const std::size_t total = int_part.size() + frac_part.size();
        const auto digit_at = [&](std::size_t k) {
            return k < int_part.size() ? int_part[k] : frac_part[k - int_part.size()];
        };
        std::size_t first = 0;
        while (first + 1 < total && digit_at(first) == '0') ++first;
        const std::size_t significant = total - first;

        constexpr U128 MAX_U128 = ~U128(0);
        U128 coefficient = 0;
        bool exact = true;
        for (std::size_t k = first; k < total; ++k) {
            const auto digit = static_cast<unsigned>(digit_at(k) - '0');
            if (coefficient > (MAX_U128 - digit) / 10) {
                exact = false;
                break;
            }
            coefficient = coefficient * 10 + digit;
        }
        if (exact) {
            const std::int64_t top = coefficient == 0 ? exponent : exponent + static_cast<std::int64_t>(significant) - 1;
            if (exponent >= Decimal::ETINY && top <= Decimal::EMAX) {
                out = make(negative, coefficient, exponent);
                return ParseStatus::OK;
            }
            return finish_into(negative, to_wide(coefficient), exponent, out) ? ParseStatus::OK
                                                                              : ParseStatus::OVERFLOW;
        }

        // Too long to hold: keep PRECISION digits, rounded half-even by the rest.
        coefficient = 0;
        for (std::size_t k = first; k < first + Decimal::PRECISION; ++k) {
            coefficient = coefficient * 10 + static_cast<unsigned>(digit_at(k) - '0');
        }
        const char next = digit_at(first + Decimal::PRECISION);
        bool sticky = false;
        for (std::size_t k = first + Decimal::PRECISION + 1; k < total && !sticky; ++k) {
            sticky = digit_at(k) != '0';
        }
        if (next > '5' || (next == '5' && (sticky || (coefficient & 1) != 0))) ++coefficient;
        exponent += static_cast<std::int64_t>(significant) - Decimal::PRECISION;
        return finish_into(negative, to_wide(coefficient), exponent, out) ? ParseStatus::OK
                                                                          : ParseStatus::OVERFLOW;
    }

    //! Appends the positional text of sign, digits and exponent, as Python's format(d, 'f').
    static void append_positional(std::string& result, bool negative, U128 coefficient, std::int64_t exponent) {
        char buffer[40];
        char* const end = buffer + sizeof buffer;
        const char* const first = write_digits(coefficient, end);
        const std::string_view digits(first, static_cast<std::size_t>(end - first));
        if (coefficient == 0 && exponent > 0) exponent = 0;
        const std::int64_t length = static_cast<std::int64_t>(digits.size());
        const std::int64_t dot = exponent + length;
        if (negative) result += '-';
        if (dot <= 0) {
            result += "0.";
            result.append(static_cast<std::size_t>(-dot), '0');
            result += digits;
        } else if (dot >= length) {
            result += digits;
            result.append(static_cast<std::size_t>(dot - length), '0');
        } else {
            result += digits.substr(0, static_cast<std::size_t>(dot));
            result += '.';
            result += digits.substr(static_cast<std::size_t>(dot));
        }
    }
};

Decimal::Decimal(std::string_view text) {
    switch (DecimalOps::parse(text, *this)) {
    case DecimalOps::ParseStatus::OK: return;
    case DecimalOps::ParseStatus::OVERFLOW: throw ValueError(OVERFLOW_MESSAGE);
    case DecimalOps::ParseStatus::INVALID: break;
    }
    throw ValueError("Invalid decimal value: '" + std::string(text) + "'");
}

std::optional<Decimal> Decimal::try_parse(std::string_view text) noexcept {
    Decimal out;
    if (DecimalOps::parse(text, out) != DecimalOps::ParseStatus::OK) return std::nullopt;
    return out;
}

Decimal Decimal::from_double(double value) {
    if (!std::isfinite(value)) {
        // The same refusal as for the text Python would write for it.
        const char* text = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
        throw ValueError(std::string("Invalid decimal value: '") + text + "'");
    }
    // Shortest round-trip digits d.ddd and their power of ten.
    char buffer[40];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)error;  // the buffer holds any double
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const bool negative = text.front() == '-';
    const std::size_t e = text.find('e');
    U128 coefficient = 0;
    int count = 0;
    for (std::size_t k = negative ? 1 : 0; k < e; ++k) {
        if (text[k] == '.') continue;
        coefficient = coefficient * 10 + static_cast<unsigned>(text[k] - '0');
        ++count;
    }
    int power = 0;
    const char* exponent_begin = text.data() + e + 1;
    if (*exponent_begin == '+') ++exponent_begin;
    std::from_chars(exponent_begin, end, power);
    std::int64_t exponent = power - count + 1;
    // Python's repr is positional for powers -4..15, with ".0" after whole numbers.
    if (power >= -4 && power < 16 && exponent >= 0) {
        coefficient *= POW10_128[static_cast<std::size_t>(exponent + 1)];
        exponent = -1;
    }
    return DecimalOps::make(negative, coefficient, exponent);
}

int Decimal::digits() const noexcept { return digit_count(coefficient_); }

std::int64_t Decimal::to_int64_truncated() const {
    U128 magnitude = coefficient_;
    if (exponent_ < 0) {
        magnitude = -exponent_ > MAX_POW10_128 ? 0 : magnitude / POW10_128[static_cast<std::size_t>(-exponent_)];
    } else if (magnitude != 0) {
        if (exponent_ > 19) throw ValueError(OVERFLOW_MESSAGE);
        const U128 scale = POW10_128[static_cast<std::size_t>(exponent_)];
        if (magnitude > (~U128(0)) / scale) throw ValueError(OVERFLOW_MESSAGE);
        magnitude *= scale;
    }
    const U128 limit = U128(std::numeric_limits<std::int64_t>::max()) + (negative_ ? 1 : 0);
    if (magnitude > limit) throw ValueError(OVERFLOW_MESSAGE);
    return negative_ ? static_cast<std::int64_t>(U128(0) - magnitude) : static_cast<std::int64_t>(magnitude);
}

double Decimal::to_double() const noexcept {
    // A coefficient of at most 53 bits and a power of ten up to 1e22 are both
    // doubles exactly, so one multiplication or division, rounded correctly
    // by the hardware, gives the double nearest the exact value, as the text
    // path below does (money and margins take this path).
    static constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (coefficient_ <= (Coefficient(1) << 53) && exponent_ >= -22 && exponent_ <= 22) {
        const double digits = static_cast<double>(static_cast<std::uint64_t>(coefficient_));
        const double value = exponent_ >= 0 ? digits * POWERS[exponent_] : digits / POWERS[-exponent_];
        return negative_ ? -value : value;
    }
    // Exact digits with an exponent: from_chars rounds them correctly.
    char text[64];
    char* const digits_end = text + 41;
    char* first = write_digits(coefficient_, digits_end);
    if (negative_) *--first = '-';
    *digits_end = 'e';
    char* const end = std::to_chars(digits_end + 1, text + sizeof text, exponent_).ptr;
    double result = 0.0;
    const auto [ptr, error] = std::from_chars(first, end, result);
    (void)ptr;
    if (error == std::errc::result_out_of_range) {
        // Beyond the double range: infinity above, zero below.
        result = adjusted(*this) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative_) result = -result;
    }
    return result;
}

std::string Decimal::to_string() const {
    std::string text;
    DecimalOps::append_positional(text, negative_, coefficient_, exponent_);
    return text;
}

void Decimal::append_to(std::string& out) const { DecimalOps::append_positional(out, negative_, coefficient_, exponent_); }

std::string Decimal::normalized_string() const {
    Decimal value = DecimalOps::refinish(negative_, *this);
    if (value.is_zero()) return negative_ ? "-0" : "0";
    while (value.exponent_ < EMAX && value.coefficient_ % 10 == 0) {
        value.coefficient_ /= 10;
        ++value.exponent_;
    }
    return value.to_string();
}

std::string Decimal::to_sci_string() const {
    const std::string digits = coefficient_text(coefficient_);
    const std::int64_t length = static_cast<std::int64_t>(digits.size());
    const std::int64_t left_digits = exponent_ + length;
    const std::int64_t dot = (exponent_ <= 0 && left_digits > -6) ? left_digits : 1;
    std::string result = negative_ ? "-" : "";
    if (dot <= 0) {
        result += "0.";
        result.append(static_cast<std::size_t>(-dot), '0');
        result += digits;
    } else if (dot >= length) {
        result += digits;
        result.append(static_cast<std::size_t>(dot - length), '0');
    } else {
        result.append(digits, 0, static_cast<std::size_t>(dot));
        result += '.';
        result.append(digits, static_cast<std::size_t>(dot));
    }
    if (left_digits != dot) {
        const std::int64_t shown = left_digits - dot;
        result += shown >= 0 ? "E+" : "E";
        result += std::to_string(shown);
    }
    return result;
}

Decimal Decimal::quantize(const Decimal& pattern, Rounding rounding) const {
    return DecimalOps::quantize(*this, pattern.exponent_, rounding);
}

Decimal Decimal::quantize(std::int32_t exponent, Rounding rounding) const {
    return DecimalOps::quantize(*this, exponent, rounding);
}

Decimal Decimal::operator-() const {
    // Python's context negation: a zero comes out positive.
    return DecimalOps::refinish(is_zero() ? false : !negative_, *this);
}

Decimal Decimal::abs() const { return DecimalOps::refinish(false, *this); }

Decimal operator+(const Decimal& a, const Decimal& b) { return DecimalOps::add(a, b.negative_, b); }
Decimal operator-(const Decimal& a, const Decimal& b) { return DecimalOps::add(a, !b.negative_, b); }
Decimal operator*(const Decimal& a, const Decimal& b) { return DecimalOps::multiply(a, b); }
Decimal operator/(const Decimal& a, const Decimal& b) { return DecimalOps::divide(a, b); }
Decimal operator%(const Decimal& a, const Decimal& b) { return DecimalOps::remainder(a, b); }

int Decimal::compare(const Decimal& a, const Decimal& b) noexcept {
    if (a.is_zero() || b.is_zero()) return (a.sign() > b.sign()) - (a.sign() < b.sign());
    if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
    int magnitude;
    if (a.exponent_ == b.exponent_) {
        // The usual case of money and prices: one scale, the coefficients decide.
        magnitude = a.coefficient_ < b.coefficient_ ? -1 : (a.coefficient_ == b.coefficient_ ? 0 : 1);
        return a.negative_ ? -magnitude : magnitude;
    }
    const std::int64_t a_adjusted = adjusted(a);
    const std::int64_t b_adjusted = adjusted(b);
    if (a_adjusted != b_adjusted) {
        magnitude = a_adjusted < b_adjusted ? -1 : 1;
    } else if (a.coefficient_ < POW10_128[MAX_POW10_128] && b.coefficient_ < POW10_128[MAX_POW10_128]) {
        // Same leading position: the aligned coefficients have equally many digits.
        U128 x = a.coefficient_;
        U128 y = b.coefficient_;
        if (a.exponent_ > b.exponent_) {
            x *= POW10_128[static_cast<std::size_t>(a.exponent_ - b.exponent_)];
        } else {
            y *= POW10_128[static_cast<std::size_t>(b.exponent_ - a.exponent_)];
        }
        magnitude = x < y ? -1 : (x == y ? 0 : 1);
    } else {
        U256 x = to_wide(a.coefficient_);
        U256 y = to_wide(b.coefficient_);
        if (a.exponent_ > b.exponent_) {
            x *= pow10_256()[static_cast<std::size_t>(a.exponent_ - b.exponent_)];
        } else {
            y *= pow10_256()[static_cast<std::size_t>(b.exponent_ - a.exponent_)];
        }
        magnitude = x < y ? -1 : (x == y ? 0 : 1);
    }
    return a.negative_ ? -magnitude : magnitude;
}

std::size_t Decimal::hash() const noexcept {
    if (is_zero()) return 0;
    // Hash the trailing-zero-free form so that 1.50 and 1.5 agree.
    U128 coefficient = coefficient_;
    std::int64_t exponent = exponent_;
    while (coefficient % 10 == 0) {
        coefficient /= 10;
        ++exponent;
    }
    const std::hash<std::uint64_t> h;
    std::size_t seed = h(static_cast<std::uint64_t>(coefficient));
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(h(static_cast<std::uint64_t>(coefficient >> 64)));
    mix(h(static_cast<std::uint64_t>(exponent)));
    mix(negative_ ? 1 : 0);
    return seed;
}

}  // namespace tav::core
