// instruments/price_text.cpp
#include "instruments/price_text.hpp"

#include <algorithm>
#include <cmath>

#include "core/NumberText.hpp"
#include "instruments/PricePresentation.hpp"

namespace tav::instruments {

using core::Decimal;

namespace {

std::string price_text_upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return out;
}

int significant_decimals(const Decimal& value) {
    const std::string text = value.normalized_string();
    const auto point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

}  // namespace

std::string indian_grouped_amount(const Decimal& amount) {
    const Decimal cents = amount.quantize(-2, core::Rounding::HALF_UP);
    std::string digits = cents.abs().to_string();
    const auto point = digits.find('.');
    const std::string whole = digits.substr(0, point);
    const std::string fraction = point == std::string::npos ? "00" : digits.substr(point + 1);

    std::string grouped;
    if (whole.size() <= 3) {
        grouped = whole;
    } else {
        const std::string head = whole.substr(0, whole.size() - 3);
        const std::size_t first = head.size() % 2 == 0 ? 2 : 1;
        grouped = head.substr(0, first);
        for (std::size_t i = first; i < head.size(); i += 2) {
            grouped += ',';
            grouped += head.substr(i, 2);
        }
        grouped += ',';
        grouped += whole.substr(whole.size() - 3);
    }
    return (cents.sign() < 0 ? "-" : "") + grouped + "." + fraction;
}

std::string format_account_money(const PriceInput& value, std::string_view currency) {
    std::string code = price_text_upper_ascii(currency);
    if (code.empty()) {
        code = "USD";
    }
    const Decimal cents = value.decimal().quantize(-2, core::Rounding::HALF_UP);
    const std::string amount = code == "INR" ? indian_grouped_amount(cents) : core::group_thousands(cents.to_string());
    return code + " " + amount;
}

std::string format_spread_value(const std::optional<PriceInput>& value, const Instrument& instrument) {
    if (!value) {
        return "\u2014";
    }
    const int base_precision = PricePresentation::from_metadata(instrument).precision();
    const Decimal spread = value->decimal();
    // Rounded as the float readout would be, so binary noise past the widened
    // precision never shows up as extra digits.
    const int rounding_digits = std::min(base_precision + 2, PricePresentation::MAX_PRECISION);
    const auto rounded = core::parse_double(core::format_fixed(spread.to_double(), rounding_digits));
    const int spread_decimals =
        rounded && std::isfinite(*rounded)
            ? std::min(significant_decimals(Decimal::from_double(*rounded)), PricePresentation::MAX_PRECISION)
            : 0;
    return PricePresentation::for_precision(std::max(base_precision, spread_decimals)).format(spread);
}

}  // namespace tav::instruments
