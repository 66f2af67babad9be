// trading/FinancingCalculator.cpp
#include "trading/FinancingCalculator.hpp"

#include "core/IsoTime.hpp"
#include "trading/CostModelError.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

FinancingAccrual FinancingCalculator::calculate(const ChargeCalculationContext& context, core::UtcTime start,
                                                core::UtcTime end, int day_multiplier) const {
    FinancingAccrual a;
    a.trade_id = context.trade_id;
    a.accrual_period_start = core::format_iso_utc(start, core::IsoPrecision::AUTO);
    a.accrual_period_end = core::format_iso_utc(end, core::IsoPrecision::AUTO);
    a.side = context.side;
    a.day_multiplier = day_multiplier;
    a.currency = context.currency;

    const FinancingProfile* profile = context.financing_profile.get();
    if (profile == nullptr) {
        a.financing_profile_id = "NONE";
        a.financing_profile_version = "1";
        a.precision = 2;
        a.model_type = FinancingModelType::NONE;
        return a;
    }
    a.financing_profile_id = profile->financing_profile_id;
    a.financing_profile_version = profile->version;
    a.precision = profile->precision;
    a.model_type = profile->model_type;

    core::Decimal basis;
    switch (profile->model_type) {
        case FinancingModelType::NONE:
            return a;
        case FinancingModelType::EXTERNAL_RULESET:
        case FinancingModelType::FUNDING_RATE:
        case FinancingModelType::CUSTOM:
            throw UnsupportedCostModelError("Financing model " + std::string(core::enum_text(profile->model_type)) +
                                            " is unsupported.");
        case FinancingModelType::FIXED_PER_LOT_PER_DAY:
        case FinancingModelType::POINT_BASED_SWAP:
            basis = context.quantity.amount();
            break;
        case FinancingModelType::FIXED_PER_UNIT_PER_DAY:
            basis = context.quantity.amount() * context.contract_multiplier;
            break;
        case FinancingModelType::PERCENTAGE_OF_NOTIONAL_PER_DAY:
            basis = context.notional;
            break;
        case FinancingModelType::PERCENTAGE_OF_MARGIN_PER_DAY:
            basis = context.margin_amount;
            break;
    }
    const std::optional<core::Decimal>& rate = context.side == "BUY" ? profile->long_rate : profile->short_rate;
    if (!rate) throw UnsupportedCostModelError("Configured financing rate is required.");

    a.basis_amount = basis;
    a.rate_snapshot = *rate;
    a.amount = -round_half_up(*rate * basis * core::Decimal(day_multiplier), profile->precision);
    return a;
}

}  // namespace tav::trading
