// trading/margin_decimal.cpp
#include "trading/margin_decimal.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/NumberText.hpp"
#include "trading/MarginErrors.hpp"

namespace tav::trading {

namespace {

[[noreturn]] void throw_not_finite() { throw MarginError("Margin values must be finite."); }

[[noreturn]] void throw_invalid(const std::string& shown) {
    throw MarginError("Invalid decimal value: " + shown + ".");
}

// Texts a general decimal reader takes for an infinity or not-a-number. They
// are numbers, only not finite ones, so they get the finiteness message.
bool names_non_finite(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "inf" || lower == "infinity") return true;
    if (lower.starts_with("nan") || lower.starts_with("snan")) {
        const std::string_view digits = std::string_view(lower).substr(lower.starts_with("nan") ? 3 : 4);
        return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

core::Decimal from_text(std::string_view text) {
    if (auto parsed = core::Decimal::try_parse(text)) {
        return *parsed;
    }
    if (names_non_finite(text)) throw_not_finite();
    throw_invalid("'" + std::string(text) + "'");
}

core::Decimal from_double(double value) {
    if (!std::isfinite(value)) throw_not_finite();
    return core::Decimal::from_double(value);
}

core::Decimal from_json(const core::Json& value) {
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? core::Decimal(value.get<std::uint64_t>())
                                          : core::Decimal(value.get<std::int64_t>());
    }
    if (value.is_number_float()) return from_double(value.get<double>());
    if (value.is_string()) return from_text(value.get_ref<const std::string&>());
    if (value.is_null()) throw_invalid("None");
    if (value.is_boolean()) throw_invalid(value.get<bool>() ? "True" : "False");
    throw_invalid(core::dump_json(value));
}

}  // namespace

core::Decimal MarginValueInput::decimal() const {
    return std::visit(
        [](const auto& held) -> core::Decimal {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, core::Decimal>) {
                return held;
            } else if constexpr (std::is_same_v<T, double>) {
                return from_double(held);
            } else if constexpr (std::is_same_v<T, std::string_view>) {
                return from_text(held);
            } else {
                return from_json(*held);
            }
        },
        value_);
}

std::string decimal_text(const MarginValueInput& input) { return input.decimal().normalized_string(); }

core::Decimal quantize_half_up(const core::Decimal& value, int precision) {
    return value.quantize(-precision, core::Rounding::HALF_UP);
}

core::Decimal zero_at(int precision) { return core::Decimal().quantize(-precision); }

}  // namespace tav::trading
