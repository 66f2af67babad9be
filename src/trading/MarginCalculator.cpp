// trading/MarginCalculator.cpp
#include "trading/MarginCalculator.hpp"

#include <string>

#include "core/EnumText.hpp"
#include "trading/MarginErrors.hpp"
#include "trading/margin_decimal.hpp"

namespace tav::trading {

MarginRequirement MarginCalculator::calculate(const MarginCalculationContext& context) const {
    throw UnsupportedMarginModelError("Margin model '" +
                                      std::string(core::enum_text(context.margin_profile().margin_model_type())) +
                                      "' requires an external or future calculator.");
}

MarginRequirement MarginCalculator::compose(const MarginCalculationContext& context, const core::Decimal& initial,
                                            const std::optional<core::Decimal>& maintenance) {
    const MarginProfile& profile = context.margin_profile();
    const int precision = profile.calculation_precision();
    MarginRequirementFields fields;
    fields.initial_margin = quantize_half_up(initial, precision);
    fields.maintenance_margin = maintenance ? quantize_half_up(*maintenance, precision) : fields.initial_margin;
    fields.reserved_margin = zero_at(precision);
    fields.margin_currency = context.margin_currency();
    fields.calculation_precision = precision;
    fields.margin_model_type = profile.margin_model_type();
    fields.leverage_snapshot = profile.effective_leverage();
    fields.margin_profile_id = profile.margin_profile_id();
    fields.margin_profile_version = profile.version();
    fields.notional_reference = quantize_half_up(context.notional(), precision);

    core::Json calculation = core::Json::object();
    calculation["rounding_mode"] = profile.rounding_mode();
    calculation["policy_source"] = profile.source();
    calculation["account_conversion_rate"] = decimal_text(context.account_conversion_rate());
    const auto& rate = profile.initial_margin_rate();
    if (rate) calculation["margin_fraction"] = decimal_text(*rate);

    core::Json display = core::Json::object();
    display["profile_name"] = profile.display_name();
    if (fields.leverage_snapshot) {
        const std::string multiplier = decimal_text(fields.leverage_snapshot->multiplier());
        display["effective_leverage"] = multiplier;
        display["effective_leverage_display"] = multiplier + "x";
    } else {
        display["effective_leverage_display"] = "";
    }
    if (rate) display["margin_percentage"] = decimal_text(*rate * core::Decimal(100)) + "%";

    fields.calculation_metadata = std::move(calculation);
    fields.display_metadata = std::move(display);
    return MarginRequirement(std::move(fields));
}

MarginRequirement NoMarginCalculator::calculate(const MarginCalculationContext& context) const {
    return compose(context, core::Decimal(), core::Decimal());
}

MarginRequirement FullNotionalMarginCalculator::calculate(const MarginCalculationContext& context) const {
    const core::Decimal notional = context.notional();
    return compose(context, notional, notional);
}

MarginRequirement LeverageBasedMarginCalculator::calculate(const MarginCalculationContext& context) const {
    const MarginProfile& profile = context.margin_profile();
    if (!profile.leverage_ratio()) {
        throw InvalidMarginProfileError("Leverage-based calculation requires leverage.");
    }
    const core::Decimal notional = context.notional();
    const core::Decimal initial = notional * profile.leverage_ratio()->calculation_factor();
    const auto& maintenance_rate = profile.maintenance_margin_rate();
    return compose(context, initial, maintenance_rate ? notional * *maintenance_rate : initial);
}

MarginRequirement PercentageMarginCalculator::calculate(const MarginCalculationContext& context) const {
    const MarginProfile& profile = context.margin_profile();
    if (!profile.initial_margin_rate()) {
        throw InvalidMarginProfileError("Percentage calculation requires a rate.");
    }
    const core::Decimal notional = context.notional();
    const auto& maintenance_rate = profile.maintenance_margin_rate();
    return compose(context, notional * *profile.initial_margin_rate(),
                   notional * (maintenance_rate ? *maintenance_rate : *profile.initial_margin_rate()));
}

MarginRequirement FixedMarginCalculator::calculate(const MarginCalculationContext& context) const {
    const MarginProfile& profile = context.margin_profile();
    if (!profile.fixed_margin_amount()) {
        throw InvalidMarginProfileError("Fixed calculation requires an amount.");
    }
    core::Decimal amount = *profile.fixed_margin_amount() * context.quantity().amount();
    if (profile.margin_model_type() == MarginModelType::FIXED_PER_UNIT) {
        amount = amount * context.contract_multiplier();
    }
    return compose(context, amount, amount);
}

}  // namespace tav::trading
