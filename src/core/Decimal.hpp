// core/Decimal.hpp
//
// The project's one exact decimal number: money, quantities, prices, rates.
//
// A value is a sign, a coefficient of at most 128 bits and a power-of-ten
// exponent: (-1)^sign * coefficient * 10^exponent. The arithmetic follows
// Python's `decimal` module in its default context, so results match the
// numbers the rest of the trading world (and our own stored files) agrees on:
//
// - Every arithmetic result (+ - * / %, unary minus, abs) is rounded half-even
//   to 28 significant digits. Operands are used exactly, only results round.
// - Results keep the exponent Python gives them, and the plain text shows the
//   digits as held: 1.50 + 1 = 2.50, 1.5 * 2.0 = 3.00, 1 / 4 = 0.25,
//   10 / 2 = 5, 1.00 / 2 = 0.50 (an exact quotient comes as close as it can
//   to the dividend's exponent minus the divisor's).
// - % is the remainder of a quotient truncated toward zero; it takes the sign
//   of the dividend (-7 % 3 = -1).
// - Exponents stay within Python's default range (Emax 999999, Emin -999999):
//   a result above it fails with "Decimal overflow"; a result below it loses
//   digits (subnormal) and may become zero, as in Python.
// - Only finite values exist: text such as "NaN" or "Infinity" is refused.
//
// Parsed text keeps its digits exactly while the coefficient fits 128 bits
// (at least 38 digits). Python keeps any number of input digits; longer text
// here is rounded half-even to 28 significant digits instead. Parsed
// exponents outside the range above are brought into it the same way an
// arithmetic result is (zero clamps its exponent, huge values overflow).
//
// Failures are `ValueError` with fixed messages: "Decimal division by zero"
// (x / 0), "Decimal operation is invalid" (0 / 0, x % 0, a quotient too large
// for %, a quantize that needs more than 28 digits), "Decimal overflow", and
// "Invalid decimal value: '<text>'" for text that is not a number.
//
// The type holds no heap memory; wide intermediates are fixed 256-bit integers.
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tav::core {

//! How quantize() drops digits (Python's ROUND_HALF_UP, ROUND_HALF_EVEN,
//! ROUND_DOWN, ROUND_FLOOR and ROUND_CEILING).
enum class Rounding {
    HALF_UP,    //!< to nearest, ties away from zero
    HALF_EVEN,  //!< to nearest, ties to the even digit
    DOWN,       //!< toward zero
    FLOOR,      //!< toward negative infinity
    CEILING,    //!< toward positive infinity
};

class Decimal {
public:
    using Coefficient = unsigned __int128;

    //! Significant digits of every arithmetic result.
    static constexpr int PRECISION = 28;
    //! Largest adjusted exponent (exponent of the leading digit) of a value.
    static constexpr std::int32_t EMAX = 999999;
    //! Smallest adjusted exponent of a value that is not subnormal.
    static constexpr std::int32_t EMIN = -999999;
    //! Smallest exponent any value can have.
    static constexpr std::int32_t ETINY = EMIN - (PRECISION - 1);

    //! Zero with exponent 0.
    constexpr Decimal() noexcept = default;

    //! An integer, exactly, with exponent 0.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    explicit constexpr Decimal(T value) noexcept
        : coefficient_(magnitude_of(value)), negative_(value < 0) {}

    //! Parses text like Python's Decimal(str); throws ValueError
    //! "Invalid decimal value: '<text>'" or "Decimal overflow".
    explicit Decimal(std::string_view text);

    //! Parses text; nullopt where the constructor would throw.
    [[nodiscard]] static std::optional<Decimal> try_parse(std::string_view text) noexcept;

    //! The value of the double's shortest round-trip text, as Python's
    //! Decimal(repr(x)): 0.1 -> 0.1, 1e-05 -> 0.00001, 10000.0 -> 10000.0.
    //! Throws ValueError "Invalid decimal value: 'nan'" (or 'inf', '-inf').
    [[nodiscard]] static Decimal from_double(double value);

    // Representation.
    [[nodiscard]] constexpr Coefficient coefficient() const noexcept { return coefficient_; }
    [[nodiscard]] constexpr std::int32_t exponent() const noexcept { return exponent_; }
    //! The sign bit; true for negative zero as well (use sign() for the numeric sign).
    [[nodiscard]] constexpr bool is_negative() const noexcept { return negative_; }
    [[nodiscard]] constexpr bool is_zero() const noexcept { return coefficient_ == 0; }
    //! -1, 0 or 1; zero of either sign gives 0.
    [[nodiscard]] constexpr int sign() const noexcept {
        return coefficient_ == 0 ? 0 : (negative_ ? -1 : 1);
    }
    //! Number of digits of the coefficient (1 for zero).
    [[nodiscard]] int digits() const noexcept;
    //! Digits after the decimal point as held: max(0, -exponent).
    [[nodiscard]] constexpr int scale() const noexcept { return exponent_ < 0 ? -exponent_ : 0; }

    // Conversions.
    //! The integer part, truncated toward zero; ValueError "Decimal overflow"
    //! when it does not fit in 64 bits.
    [[nodiscard]] std::int64_t to_int64_truncated() const;
    //! The nearest double (correctly rounded, like Python's float(Decimal));
    //! magnitudes beyond the double range give infinity or zero.
    [[nodiscard]] double to_double() const noexcept;
    //! Plain positional text with the digits as held, like Python's
    //! format(d, 'f'): "8900.00", "0.001", "1000" for 1E+3, "-0" for -0.
    [[nodiscard]] std::string to_string() const;
    //! Appends to_string()'s text to `out` (no other allocation than its growth).
    void append_to(std::string& out) const;
    //! Positional text without trailing zeros, like format(d.normalize(), 'f'):
    //! "1.5", "100", "0".
    [[nodiscard]] std::string normalized_string() const;
    //! Python's str(d): "1E+3", "0.00001", "1E-7", "1.50".
    [[nodiscard]] std::string to_sci_string() const;

    //! This value with the exponent of `pattern`, as Python's quantize:
    //! Decimal("1.005").quantize(Decimal("0.01"), HALF_UP) = 1.01. Throws
    //! "Decimal operation is invalid" when the result needs more than 28 digits.
    [[nodiscard]] Decimal quantize(const Decimal& pattern,
                                   Rounding rounding = Rounding::HALF_EVEN) const;
    //! The same with the target exponent given directly (-2 for hundredths).
    [[nodiscard]] Decimal quantize(std::int32_t exponent,
                                   Rounding rounding = Rounding::HALF_EVEN) const;

    // Arithmetic; every result rounds half-even to 28 significant digits.
    [[nodiscard]] Decimal operator-() const;
    [[nodiscard]] Decimal abs() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    friend Decimal operator%(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
    Decimal& operator/=(const Decimal& other) { return *this = *this / other; }
    Decimal& operator%=(const Decimal& other) { return *this = *this % other; }

    // Numeric comparison: 1.50 == 1.5 and -0 == 0; < is the numeric order.
    [[nodiscard]] friend bool operator==(const Decimal& a, const Decimal& b) noexcept {
        return compare(a, b) == 0;
    }
    [[nodiscard]] friend std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept {
        return compare(a, b) <=> 0;
    }

    //! Equal for numerically equal values, whatever their exponents.
    [[nodiscard]] std::size_t hash() const noexcept;

private:
    template <std::integral T>
    static constexpr Coefficient magnitude_of(T value) noexcept {
        if constexpr (std::is_signed_v<T>) {
            // Through the unsigned type so the most negative value does not overflow.
            using U = std::make_unsigned_t<T>;
            return value < 0 ? Coefficient(U(0) - static_cast<U>(value)) : Coefficient(value);
        } else {
            return Coefficient(value);
        }
    }

    constexpr Decimal(bool negative, Coefficient coefficient, std::int32_t exponent) noexcept
        : coefficient_(coefficient), exponent_(exponent), negative_(negative) {}

    static int compare(const Decimal& a, const Decimal& b) noexcept;

    friend struct DecimalOps;

    Coefficient coefficient_ = 0;
    std::int32_t exponent_ = 0;
    bool negative_ = false;
};

}  // namespace tav::core

template <>
struct std::hash<tav::core::Decimal> {
    std::size_t operator()(const tav::core::Decimal& value) const noexcept { return value.hash(); }
};
