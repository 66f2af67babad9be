// core/NumberText.hpp
//
// Number <-> text conversions with the exact output of the reference number
// formatting every file format and message of the system was defined with:
//   shortest_repr     repr(float)            0.1, 1e-05, 10000.0, 1e+16, -0.0, nan, inf
//   format_fixed      "%.{digits}f"          2.675 -> 2.67 (the binary value is below 2.675)
//   format_general    "%.{precision}g"       1.23457e+08, 1e-05, 100
//   format_grouped    f"{v:,.{digits}f}"     -1,234,567.89
// All of them are locale-free: the decimal point is always '.', whatever the
// process locale says. Fixed and general forms are correctly rounded from the
// exact binary value, ties going to the even digit (0.125 -> "0.12").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tav::core {

//! The shortest text that reads back to the same double, in the layout of
//! repr(float): fixed notation for decimal exponents -4..15, else d.ddde+XX;
//! always a fraction or an exponent ("10000.0"). Non-finite: "nan", "inf", "-inf".
[[nodiscard]] std::string shortest_repr(double value);

//! `value` with exactly `digits` digits after the point ("%.{digits}f").
//! "-0.00" for negative zero; "nan", "inf", "-inf" for non-finite values.
//! Throws ValueError for negative `digits`.
[[nodiscard]] std::string format_fixed(double value, int digits);

//! "%g" with `precision` significant digits (0 counts as 1): fixed or exponent
//! notation by the printf rule, trailing zeros and a bare point removed.
//! Throws ValueError for negative `precision`.
[[nodiscard]] std::string format_general(double value, int precision = 6);

//! Inserts `separator` every three digits into the integer part of a plain
//! number text ("-1234567.5" -> "-1,234,567.5"). Text that does not start
//! with digits (after an optional sign), such as "nan", comes back unchanged.
[[nodiscard]] std::string group_thousands(std::string_view plain_number_text, char separator = ',');

//! f"{value:,.{digits}f}": format_fixed with ',' thousands separators.
[[nodiscard]] std::string format_grouped(double value, int digits);

//! Reads a number the way float() reads text: surrounding ASCII white space,
//! an optional sign, decimal digits with an optional point and exponent,
//! single '_' between digits, "inf", "infinity" and "nan" in any case.
//! Overflow gives ±inf and underflow ±0 (as float() does). Anything else,
//! including a partial number ("1.5x"), hexadecimal and "nan(...)", is nullopt.
[[nodiscard]] std::optional<double> parse_double(std::string_view text);

//! The texts Python's Decimal reads as infinities or NaNs: an optional sign,
//! then "inf", "infinity", "nan" or "snan" with optional digits, in any
//! letter case ("NaN", "-inf", "sNaN12"). No white space around it.
[[nodiscard]] bool is_non_finite_decimal_text(std::string_view text) noexcept;

//! An amount as the user typed it, read the one way every amount field of the
//! program reads it: "." is the decimal point; commas are thousands
//! separators where they group the whole part as the program shows amounts,
//! in threes ("10,000", "1,234.50", "-2,500") or in the Indian way
//! ("1,00,000"), a lone comma before exactly three digits included; any other
//! lone comma is the decimal point ("2,5", "0,250", "1,0842"). So no comma
//! ever makes an amount ten or a thousand times what was meant: "2,5" is never 25.
struct TypedAmount {
    //! The amount as plain number text: the sign as typed, digits, at most one
    //! '.', no separator ("10000", "-2.5", "1234.50"; "" or "-" while empty).
    std::string plain;
    //! False while grouping commas still wait for the rest of their group
    //! ("1,000," or "1,234,5"): the text may become an amount, but is none yet.
    bool complete = true;
    //! Whether commas were read as thousands separators.
    bool grouped = false;
};

//! The reading of `text` (surrounding blanks ignored); nothing for text no
//! further typing makes an amount of: a second point, a comma after the
//! point, groups of the wrong length ("1,23,456", "1,2.5"), other characters.
[[nodiscard]] std::optional<TypedAmount> read_typed_amount(std::string_view text);

}  // namespace tav::core
