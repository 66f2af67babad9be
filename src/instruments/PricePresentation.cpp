// instruments/PricePresentation.cpp
#include "instruments/PricePresentation.hpp"

#include <algorithm>
#include <cmath>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

using core::Decimal;
using core::Json;

namespace {

int clamp_precision(int precision) { return std::clamp(precision, 0, PricePresentation::MAX_PRECISION); }

std::optional<Decimal> positive(std::optional<Decimal> value) {
    if (value && value->sign() > 0) {
        return value;
    }
    return std::nullopt;
}

//! An increment of the contract metadata: none for absent, null, empty,
//! unreadable, zero and negative values.
std::optional<Decimal> metadata_increment(const Json& metadata, std::string_view key) {
    const Json* value = core::find_key(metadata, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? positive(Decimal::from_double(number)) : std::nullopt;
    }
    if (value->is_number_integer()) {
        return positive(Decimal(value->get<std::int64_t>()));
    }
    if (value->is_number_unsigned()) {
        return positive(Decimal(value->get<std::uint64_t>()));
    }
    if (value->is_string()) {
        return positive(Decimal::try_parse(core::trim_ascii(value->get_ref<const std::string&>())));
    }
    return std::nullopt;
}

//! Decimals of a value once its trailing zeros are gone (0.050 has 2, 100 has 0).
int significant_decimals(const Decimal& value) {
    const std::string text = value.normalized_string();
    const auto point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

Decimal power_of_ten(int exponent) { return Decimal("1E" + std::to_string(exponent)); }

std::string upper_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

}  // namespace

PricePresentation::PricePresentation(int precision, std::optional<Decimal> tick_size, std::optional<Decimal> pip_size,
                                     std::optional<Decimal> point_size, std::string quote_currency,
                                     std::string terminology)
    : precision_(clamp_precision(precision)),
      tick_size_(positive(tick_size)),
      pip_size_(positive(pip_size)),
      point_size_(positive(point_size)),
      quote_currency_(upper_ascii(std::move(quote_currency))),
      terminology_(std::move(terminology)) {}

PricePresentation PricePresentation::from_metadata(const Instrument& instrument) {
    const Json& metadata = instrument.contract_metadata();
    std::optional<Decimal> tick_size;
    const auto instrument_tick = instrument.tick_size();
    if (instrument_tick && *instrument_tick != 0.0) {
        tick_size = std::isfinite(*instrument_tick) ? positive(Decimal::from_double(*instrument_tick)) : std::nullopt;
    } else {
        tick_size = metadata_increment(metadata, "tick_size");
    }
    const auto pip_size = metadata_increment(metadata, "pip_size");
    const auto point_size = metadata_increment(metadata, "point_size");

    std::optional<int> precision;
    if (const Json* display = core::find_key(metadata, "display_precision");
        display != nullptr && !display->is_null()) {
        precision = stored_whole_number(display);
    }
    if (!precision) {
        precision = instrument.price_precision();
    }
    if (!precision) {
        if (tick_size) {
            precision = significant_decimals(*tick_size);
        } else if (point_size) {
            precision = significant_decimals(*point_size);
        }
    }

    std::string terminology = instrument.quantity_unit() == QuantityUnit::LOT ? "Pip" : (tick_size ? "Tick" : "Point");
    return PricePresentation(precision.value_or(DEFAULT_PRECISION), tick_size, pip_size, point_size,
                             instrument.currency(), std::move(terminology));
}

PricePresentation PricePresentation::for_precision(int precision) {
    PricePresentation presentation;
    presentation.precision_ = clamp_precision(precision);
    return presentation;
}

std::string PricePresentation::format(const PriceInput& value, bool grouping) const {
    std::string text = value.decimal().quantize(-precision_, core::Rounding::HALF_EVEN).to_string();
    return grouping ? core::group_thousands(text) : text;
}

std::string PricePresentation::format_descriptive(const PriceInput& value, bool currency_symbol) const {
    std::string text = format(value, true);
    if (currency_symbol && quote_currency_ == "INR") {
        return "\u20B9" + text;
    }
    return text;
}

Decimal PricePresentation::normalize(const PriceInput& value) const {
    const Decimal price = value.decimal();
    if (!tick_size_) {
        // Without a tick size the grid is the smallest increment shown: a level
        // or fill is never kept finer than the price the user reads.
        return price.quantize(-precision_, core::Rounding::HALF_UP);
    }
    return (price / *tick_size_).quantize(0, core::Rounding::HALF_UP) * *tick_size_;
}

PriceValidationResult PricePresentation::validate(const PriceInput& value, bool allow_zero) const noexcept {
    PriceValidationResult result;
    result.value = value.try_decimal();
    if (!result.value) {
        result.reason = "not_finite";
        return result;
    }
    try {
        result.normalized = normalize(*result.value);
    } catch (const core::Error&) {
        // A price too far off the grid's 28 digits has no grid point to report.
        result.value.reset();
        result.reason = "not_finite";
        return result;
    }
    if (result.value->sign() < 0 || (result.value->is_zero() && !allow_zero)) {
        result.reason = "not_positive";
        return result;
    }
    if (tick_size_ && *result.normalized != *result.value) {
        result.reason = "tick_mismatch";
        return result;
    }
    result.is_valid = true;
    return result;
}

Decimal PricePresentation::input_step() const {
    if (terminology_ == "Pip") {
        if (pip_size_) {
            return *pip_size_;
        }
        const int pip_precision = std::max(0, precision_ % 2 == 1 ? precision_ - 1 : precision_);
        return power_of_ten(-pip_precision);
    }
    if (tick_size_) {
        return *tick_size_;
    }
    return power_of_ten(-precision_);
}

std::string PricePresentation::input_tooltip() const {
    if (!tick_size_) {
        return "Price supports " + std::to_string(precision_) + " decimal places.";
    }
    return "Price must align to the " + lower_ascii(terminology_) + " size " + tick_size_->to_string() + ".";
}

}  // namespace tav::instruments
