// trading/cost_money.cpp
#include "trading/cost_money.hpp"

#include <cmath>

#include "core/NumberText.hpp"
#include "trading/CostModelError.hpp"

namespace tav::trading {

namespace {

[[noreturn]] void throw_not_finite() { throw CostModelError("Monetary values must be finite."); }

[[noreturn]] void throw_invalid(std::string_view source_form) {
    throw CostModelError("Invalid monetary value " + std::string(source_form) + ".");
}

std::string lower_trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    std::string out(text.substr(first, last - first + 1));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The texts a decimal reader takes as NaN or an infinity: valid numbers, but
// not finite ones, so they get the finiteness message rather than "invalid".
bool is_non_finite_text(std::string_view text) {
    std::string t = lower_trimmed(text);
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.erase(0, 1);
    if (t == "inf" || t == "infinity") return true;
    if (t.starts_with("snan")) t.erase(0, 4);
    else if (t.starts_with("nan")) t.erase(0, 3);
    else return false;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

core::Decimal money(double value) {
    if (!std::isfinite(value)) throw_not_finite();
    return core::Decimal::from_double(value);
}

core::Decimal money(std::string_view text) {
    if (is_non_finite_text(text)) throw_not_finite();
    if (auto parsed = core::Decimal::try_parse(text)) return *parsed;
    throw_invalid("'" + std::string(text) + "'");
}

core::Decimal money(const MoneyInput& value) {
    struct Visitor {
        core::Decimal operator()(std::monostate) const { throw_invalid("None"); }
        core::Decimal operator()(const core::Decimal& d) const { return d; }
        core::Decimal operator()(double d) const { return money(d); }
        core::Decimal operator()(std::int64_t i) const { return core::Decimal(i); }
        core::Decimal operator()(const std::string& s) const { return money(std::string_view(s)); }
    };
    return std::visit(Visitor{}, value);
}

core::Decimal money_from_json(const core::Json& value) {
    if (value.is_string()) return money(std::string_view(value.get_ref<const std::string&>()));
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) return core::Decimal(value.get<std::uint64_t>());
        return core::Decimal(value.get<std::int64_t>());
    }
    if (value.is_number_float()) return money(value.get<double>());
    if (value.is_null()) throw_invalid("None");
    if (value.is_boolean()) throw_invalid(value.get<bool>() ? "True" : "False");
    throw_invalid(core::dump_json(value));
}

std::string money_text(const core::Decimal& value) {
    if (value.is_zero()) return "0";
    return value.normalized_string();
}

core::Decimal round_half_up(const core::Decimal& value, int precision) {
    return value.quantize(-precision, core::Rounding::HALF_UP);
}

core::Decimal account_money(const core::Decimal& value) {
    try {
        return round_half_up(value, ACCOUNT_MONEY_PRECISION);
    } catch (const core::ValueError&) {
        return value;  // more than 28 digits: no cents to round
    }
}

std::optional<core::Decimal> account_money(double value) noexcept {
    if (!std::isfinite(value)) return std::nullopt;
    try {
        return account_money(core::Decimal::from_double(value));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double account_money_value(double value) noexcept {
    const std::optional<core::Decimal> cents = account_money(value);
    return cents ? cents->to_double() : value;
}

void require_matching_currencies(std::string_view left, std::string_view right) {
    if (left.empty() || right.empty()) {
        throw CurrencyConversionRequiredError("Explicit matching currencies are required.");
    }
    if (upper_text(left) != upper_text(right)) {
        throw CurrencyConversionRequiredError("Currency conversion required: " + std::string(left) + " -> " +
                                              std::string(right) + ".");
    }
}

std::string upper_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace tav::trading
