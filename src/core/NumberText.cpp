// core/NumberText.cpp
#include "core/NumberText.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"

namespace tav::core {
namespace {

// Room for any double in fixed notation: sign, 309 integer digits, point.
constexpr std::size_t FIXED_HEADROOM = 330;

std::string non_finite_text(double value) {
    if (std::isnan(value)) {
        return "nan";  // the sign of a NaN is never shown
    }
    return value < 0 ? "-inf" : "inf";
}

// std::to_chars with a precision is the exact, locale-free printf conversion.
std::string to_chars_with_precision(double value, std::chars_format format, int precision) {
    std::string out(static_cast<std::size_t>(precision) + FIXED_HEADROOM, '\0');
    const auto result = std::to_chars(out.data(), out.data() + out.size(), value, format, precision);
    out.resize(static_cast<std::size_t>(result.ptr - out.data()));
    return out;
}

bool number_text_is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) noexcept {
    if (text.size() != lower_word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower_word[i]) {
            return false;
        }
    }
    return true;
}

// Consumes a run of digits in which a single '_' may stand between two digits.
// Returns false on a misplaced '_'; `digit_count` counts the digits read.
bool scan_digits(std::string_view text, std::size_t& pos, std::size_t& digit_count, bool& has_underscore) {
    digit_count = 0;
    while (pos < text.size()) {
        if (number_text_is_digit(text[pos])) {
            ++digit_count;
            ++pos;
        } else if (text[pos] == '_') {
            if (digit_count == 0 || pos + 1 >= text.size() || !number_text_is_digit(text[pos + 1])) {
                return false;
            }
            has_underscore = true;
            ++pos;
        } else {
            break;
        }
    }
    return true;
}

// Decimal order of magnitude of a validated, underscore-free numeric text whose
// value from_chars found out of range: positive means overflow, else underflow.
bool out_of_range_is_overflow(std::string_view number) {
    const std::size_t exp_pos = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, exp_pos);
    long long exponent = 0;
    if (exp_pos != std::string_view::npos) {
        std::size_t i = exp_pos + 1;
        bool negative = false;
        if (number[i] == '+' || number[i] == '-') {
            negative = number[i] == '-';
            ++i;
        }
        constexpr long long CAP = 1'000'000'000LL;  // far past any double's range
        for (; i < number.size(); ++i) {
            exponent = std::min(CAP, exponent * 10 + (number[i] - '0'));
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first_nonzero = mantissa.find_first_of("123456789");
    // from_chars reports no range error for a zero mantissa, so one exists.
    const long long order = first_nonzero < point
        ? static_cast<long long>(point - first_nonzero - 1)
        : -static_cast<long long>(first_nonzero - point);
    return order + exponent > 0;
}

}  // namespace

std::string shortest_repr(double value) {
    if (!std::isfinite(value)) {
        return non_finite_text(value);
    }
    // Shortest round-trip digits, in scientific form: [-]d[.ddd]e[+-]XX.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view sci(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    const bool negative = sci.front() == '-';
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e_pos; ++i) {
        if (sci[i] != '.') {
            digits.push_back(sci[i]);
        }
    }
    int exponent = 0;
    std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    // The value is 0.DIGITS x 10^decpt; repr switches to exponent notation
    // outside 1e-4 <= |value| < 1e16.
    const int decpt = exponent + 1;
    const int count = static_cast<int>(digits.size());
    std::string out;
    out.reserve(32);
    if (negative) {
        out.push_back('-');
    }
    if (decpt <= -4 || decpt > 16) {
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        const int shown = decpt - 1;
        out.push_back('e');
        out.push_back(shown < 0 ? '-' : '+');
        const int magnitude = shown < 0 ? -shown : shown;
        if (magnitude < 10) {
            out.push_back('0');
        }
        out.append(std::to_string(magnitude));
    } else if (decpt <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-decpt), '0');
        out.append(digits);
    } else if (decpt < count) {
        out.append(digits, 0, static_cast<std::size_t>(decpt));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(decpt));
    } else {
        out.append(digits);
        out.append(static_cast<std::size_t>(decpt - count), '0');
        out.append(".0");
    }
    return out;
}

std::string format_fixed(double value, int digits) {
    if (digits < 0) {
        throw ValueError("Number of digits must not be negative: " + std::to_string(digits));
    }
    if (!std::isfinite(value)) {
        return non_finite_text(value);
    }
    return to_chars_with_precision(value, std::chars_format::fixed, digits);
}

std::string format_general(double value, int precision) {
    if (precision < 0) {
        throw ValueError("Precision must not be negative: " + std::to_string(precision));
    }
    if (!std::isfinite(value)) {
        return non_finite_text(value);
    }
    return to_chars_with_precision(value, std::chars_format::general, precision);
}

std::string group_thousands(std::string_view plain_number_text, char separator) {
    std::size_t start = 0;
    if (start < plain_number_text.size() && (plain_number_text[0] == '-' || plain_number_text[0] == '+')) {
        ++start;
    }
    std::size_t end = start;
    while (end < plain_number_text.size() && number_text_is_digit(plain_number_text[end])) {
        ++end;
    }
    const std::size_t count = end - start;
    if (count <= 3) {
        return std::string(plain_number_text);
    }
    std::string out;
    out.reserve(plain_number_text.size() + count / 3);
    out.append(plain_number_text.substr(0, start));
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0 && (count - i) % 3 == 0) {
            out.push_back(separator);
        }
        out.push_back(plain_number_text[start + i]);
    }
    out.append(plain_number_text.substr(end));
    return out;
}

std::string format_grouped(double value, int digits) {
    return group_thousands(format_fixed(value, digits));
}

std::optional<double> parse_double(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(text, "nan")) {
        return std::numeric_limits<double>::quiet_NaN();
    }

    // digits [. digits] [e [sign] digits], with at least one mantissa digit.
    std::size_t pos = 0;
    std::size_t int_digits = 0;
    std::size_t frac_digits = 0;
    std::size_t exp_digits = 0;
    bool has_underscore = false;
    if (!scan_digits(text, pos, int_digits, has_underscore)) {
        return std::nullopt;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        if (pos < text.size() && text[pos] == '_') {
            return std::nullopt;
        }
        if (!scan_digits(text, pos, frac_digits, has_underscore)) {
            return std::nullopt;
        }
    }
    if (int_digits + frac_digits == 0) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        if (pos < text.size() && text[pos] == '_') {
            return std::nullopt;
        }
        if (!scan_digits(text, pos, exp_digits, has_underscore) || exp_digits == 0) {
            return std::nullopt;
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }

    std::string cleaned;  // only numbers written with '_' need a copy
    std::string_view number = text;
    if (has_underscore) {
        cleaned.reserve(text.size());
        for (const char c : text) {
            if (c != '_') {
                cleaned.push_back(c);
            }
        }
        number = cleaned;
    }
    double magnitude = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        magnitude = out_of_range_is_overflow(number) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc{} || result.ptr != number.data() + number.size()) {
        return std::nullopt;  // unreachable for validated text; kept as a guard
    }
    return sign * magnitude;
}

namespace {

bool number_text_all_digits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), number_text_is_digit);
}

//! The first group of a grouped whole part: one to `longest` digits, not led by a zero.
bool number_text_leads_grouping(std::string_view group, std::size_t longest = 3) noexcept {
    return !group.empty() && group.size() <= longest && group.front() != '0' && number_text_all_digits(group);
}

//! The digits of `whole` when commas group it, in threes ("1,234,567") or in
//! the Indian way, twos before the last three ("12,34,567"); `complete` tells
//! whether its last group is whole (a short one only when `last_may_be_short`).
//! Nothing when it is no grouping.
std::optional<std::string> number_text_ungrouped(std::string_view whole, bool last_may_be_short, bool& complete) {
    std::vector<std::string_view> groups;
    for (std::size_t start = 0;;) {
        const std::size_t comma = whole.find(',', start);
        groups.push_back(whole.substr(start, comma == std::string_view::npos ? whole.npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const std::string_view last = groups.back();
    const std::size_t middle_size = groups.size() > 2 ? groups[1].size() : 3;
    if ((middle_size != 3 && middle_size != 2) ||
        !number_text_leads_grouping(groups.front(), middle_size == 2 ? 2 : 3) || !number_text_all_digits(last) ||
        last.size() > 3) {
        return std::nullopt;
    }
    std::string digits(groups.front());
    for (std::size_t i = 1; i + 1 < groups.size(); ++i) {
        if (groups[i].size() != middle_size || !number_text_all_digits(groups[i])) return std::nullopt;
        digits += groups[i];
    }
    if (last.size() != 3) {
        if (!last_may_be_short) return std::nullopt;
        complete = false;
    }
    return digits + std::string(last);
}

}  // namespace

std::optional<TypedAmount> read_typed_amount(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    TypedAmount amount;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        amount.plain += text.front();
        text.remove_prefix(1);
    }
    if (std::any_of(text.begin(), text.end(), [](char c) { return !number_text_is_digit(c) && c != ',' && c != '.'; })) {
        return std::nullopt;
    }
    const std::size_t point = text.find('.');
    const std::size_t commas = static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
    if (point != std::string_view::npos) {
        const std::string_view fraction = text.substr(point + 1);
        if (fraction.find_first_of(".,") != std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view whole = text.substr(0, point);
        if (commas == 0) {
            amount.plain += text;
            return amount;
        }
        const std::optional<std::string> digits = number_text_ungrouped(whole, false, amount.complete);
        if (!digits) return std::nullopt;
        amount.plain += *digits + "." + std::string(fraction);
        amount.grouped = true;
        return amount;
    }
    if (commas == 0) {
        amount.plain += text;
        return amount;
    }
    const std::size_t comma = text.find(',');
    if (commas == 1 && !(text.size() - comma - 1 == 3 && number_text_leads_grouping(text.substr(0, comma)))) {
        // Not a thousands separator: the decimal comma.
        amount.plain += std::string(text.substr(0, comma)) + "." + std::string(text.substr(comma + 1));
        return amount;
    }
    const std::optional<std::string> digits = number_text_ungrouped(text, true, amount.complete);
    if (!digits) return std::nullopt;
    amount.plain += *digits;
    amount.grouped = true;
    return amount;
}

bool is_non_finite_decimal_text(std::string_view text) noexcept {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    if (ascii_iequals(text, "inf") || ascii_iequals(text, "infinity")) {
        return true;
    }
    std::size_t word = 0;
    if (text.size() >= 4 && ascii_iequals(text.substr(0, 4), "snan")) {
        word = 4;
    } else if (text.size() >= 3 && ascii_iequals(text.substr(0, 3), "nan")) {
        word = 3;
    } else {
        return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(word), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace tav::core
