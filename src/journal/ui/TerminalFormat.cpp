// journal/ui/TerminalFormat.cpp
#include "journal/ui/TerminalFormat.hpp"

#include <cmath>
#include <exception>

#include "core/NumberText.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::journal {
namespace {

//! The exact decimal with thousands commas and 2 decimals, half to even.
std::string grouped_hundredths(const core::Decimal& value) {
    return core::group_thousands(value.quantize(-2, core::Rounding::HALF_EVEN).to_string());
}

}  // namespace

std::string terminal_money_text(const instruments::TradeUiProjection* projection,
                                const instruments::PriceInput& value) noexcept {
    try {
        if (projection != nullptr) {
            return projection->format_money(value);
        }
        const std::optional<core::Decimal> amount = value.try_decimal();
        return amount ? grouped_hundredths(*amount) : std::string(VALUE_PLACEHOLDER);
    } catch (const std::exception&) {
        return std::string(VALUE_PLACEHOLDER);
    }
}

std::string terminal_price_text(const instruments::TradeUiProjection* projection,
                                const std::optional<instruments::PriceInput>& value) noexcept {
    if (!value) {
        return {};
    }
    try {
        if (projection != nullptr) {
            return projection->format_price(value);
        }
        const std::optional<core::Decimal> price = value->try_decimal();
        if (!price) {
            return std::string(VALUE_PLACEHOLDER);
        }
        return core::format_fixed(price->to_double(), 5);
    } catch (const std::exception&) {
        return std::string(VALUE_PLACEHOLDER);
    }
}

std::string terminal_quantity_text(const instruments::TradeUiProjection* projection,
                                   const instruments::QuantityInput& value) noexcept {
    try {
        if (projection != nullptr) {
            return projection->format_quantity(value);
        }
        return core::format_fixed(value.quantity_amount().to_double(), 2);
    } catch (const std::exception&) {
        return std::string(VALUE_PLACEHOLDER);
    }
}

std::string terminal_margin_level_text(std::optional<double> value) noexcept {
    if (!value || !std::isfinite(*value)) {
        return std::string(NO_MARGIN_USED);
    }
    try {
        return grouped_hundredths(core::Decimal::from_double(*value)) + "%";
    } catch (const std::exception&) {
        return std::string(MARGIN_UNAVAILABLE);
    }
}

std::string terminal_margin_level_text(const std::optional<core::Decimal>& value) noexcept {
    if (!value) {
        return std::string(NO_MARGIN_USED);
    }
    try {
        return grouped_hundredths(*value) + "%";
    } catch (const std::exception&) {
        return std::string(MARGIN_UNAVAILABLE);
    }
}

std::string terminal_margin_level_text(std::string_view value) noexcept {
    const instruments::PriceInput input(value);
    if (const std::optional<core::Decimal> level = input.try_decimal()) {
        return terminal_margin_level_text(level);
    }
    // A spelled-out infinity or NaN is a level that is not finite.
    try {
        const double number = std::stod(std::string(value));
        if (!std::isfinite(number)) {
            return std::string(NO_MARGIN_USED);
        }
    } catch (const std::exception&) {
    }
    return std::string(MARGIN_UNAVAILABLE);
}

std::string terminal_time_text(const storage::TimeValue& value, std::string_view replay_timezone) noexcept {
    if (value.is_none()) {
        return {};
    }
    try {
        std::string text = storage::replay_display_text(value, replay_timezone, TERMINAL_TIME_FORMAT);
        if (!text.empty()) {
            return text;
        }
        if (const auto* plain = value.get_if<std::string>()) {
            return *plain;
        }
        return value.repr();
    } catch (const std::exception&) {
        return {};
    }
}

std::string terminal_date_only_text(const storage::TimeValue& value, std::string_view replay_timezone) noexcept {
    std::string text = terminal_time_text(value, replay_timezone);
    if (text.size() > 16) {
        text.resize(16);
    }
    return text;
}

std::optional<core::UtcTime> terminal_as_utc(const storage::TimeValue& value) noexcept {
    if (value.is_none()) {
        return std::nullopt;
    }
    return storage::canonical_utc_datetime(value);
}

}  // namespace tav::journal
