// trading/LeverageRatio.cpp
#include "trading/LeverageRatio.hpp"

#include "core/IsoTime.hpp"
#include "trading/MarginErrors.hpp"

namespace tav::trading {

LeverageRatio::LeverageRatio(const MarginValueInput& multiplier) : multiplier_(decimal_value(multiplier)) {
    if (multiplier_.sign() <= 0) {
        throw InvalidLeverageError("Leverage must be positive; use 1:1 for unleveraged.");
    }
    factor_ = core::Decimal(1) / multiplier_;
}

LeverageRatio LeverageRatio::from_value(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return LeverageRatio(text);
    }
    const std::string_view trimmed = core::trim_ascii(text);
    const auto split = trimmed.find(':');
    if (decimal_value(trimmed.substr(0, split)) != core::Decimal(1)) {
        throw InvalidLeverageError("Leverage ratios must use a 1:x representation.");
    }
    return LeverageRatio(trimmed.substr(split + 1));
}

LeverageRatio LeverageRatio::from_value(const core::Json& value) {
    if (value.is_object()) {
        if (const auto* multiplier = core::find_key(value, "multiplier")) {
            return from_value(*multiplier);
        }
        if (const auto* leverage = core::find_key(value, "leverage")) {
            return from_value(*leverage);
        }
        return LeverageRatio(std::string_view());
    }
    if (value.is_string()) {
        return from_value(std::string_view(value.get_ref<const std::string&>()));
    }
    return LeverageRatio(value);
}

std::string LeverageRatio::display_value() const { return "1:" + decimal_text(multiplier_); }

core::Json LeverageRatio::to_dict() const {
    core::Json form = core::Json::object();
    form["base"] = "1";
    form["multiplier"] = decimal_text(multiplier_);
    form["display"] = display_value();
    return form;
}

}  // namespace tav::trading
