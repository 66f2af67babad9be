// indicators/setting_values.cpp
#include "indicators/setting_values.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/NumberText.hpp"

namespace tav::indicators {
namespace {

constexpr double INT64_LIMIT = 9223372036854775808.0;  // 2^63

std::string_view trim(std::string_view text) {
    const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::int64_t> parse_integer_literal(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '_' || text.back() == '_') return std::nullopt;
    // Accumulated negatively so that the most negative value fits; saturates beyond.
    std::int64_t value = 0;
    bool saturated = false;
    char previous = '\0';
    for (char c : text) {
        if (c == '_') {
            if (previous == '_') return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            if (!saturated) {
                if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
                    saturated = true;
                } else {
                    value = value * 10 - digit;
                }
            }
        } else {
            return std::nullopt;
        }
        previous = c;
    }
    if (saturated) {
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    if (negative) return value;
    return value == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -value;
}

}  // namespace

std::optional<std::int64_t> setting_to_integer(const core::Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        return static_cast<std::int64_t>(std::min<std::uint64_t>(raw, std::numeric_limits<std::int64_t>::max()));
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double real = std::trunc(value.get<double>());
        if (!std::isfinite(real)) return std::nullopt;
        if (real >= INT64_LIMIT) return std::numeric_limits<std::int64_t>::max();
        if (real < -INT64_LIMIT) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(real);
    }
    if (value.is_string()) return parse_integer_literal(value.get_ref<const std::string&>());
    return std::nullopt;
}

int setting_to_int_at_least(const core::Json* value, int minimum, int fallback) {
    if (value == nullptr) return fallback;
    const auto converted = setting_to_integer(*value);
    if (!converted) return fallback;
    const std::int64_t clamped = std::clamp<std::int64_t>(*converted, minimum, std::numeric_limits<int>::max());
    return static_cast<int>(clamped);
}

std::optional<double> setting_to_double(const core::Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return core::parse_double(value.get_ref<const std::string&>());
    return std::nullopt;
}

double setting_to_non_negative(const core::Json* value, double fallback) {
    const auto number = value != nullptr ? setting_to_double(*value) : std::nullopt;
    if (!number || !std::isfinite(*number)) return fallback;
    return std::max(0.0, *number);
}

bool setting_truth(const core::Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_float()) return value.get<double>() != 0.0;
    if (value.is_number()) return value.get<std::int64_t>() != 0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !value.empty();
}

std::string setting_text(const core::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "None";
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return core::dump_json(value);
}

std::string normalized_line_style(const core::Json* value) {
    if (value == nullptr || !value->is_string()) return "solid";
    std::string text = value->get<std::string>();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view style : LINE_STYLES) {
        if (text == style) return text;
    }
    return "solid";
}

const core::Json* find_setting(const core::Json& settings, std::string_view key) noexcept {
    return core::find_key(settings, key);
}

void seed_setting(core::Json& settings, std::string_view key, core::Json value) {
    const std::string name(key);
    if (!settings.contains(name)) settings[name] = std::move(value);
}

}  // namespace tav::indicators
