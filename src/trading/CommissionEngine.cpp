// trading/CommissionEngine.cpp
#include "trading/CommissionEngine.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "instruments/PositionQuantity.hpp"
#include "trading/CostModelError.hpp"
#include "trading/default_cost_profiles.hpp"

namespace tav::trading {

namespace {

std::string commission_engine_trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// The type the set-up profile is built from: trimmed, the alias resolved,
// empty meaning no commission.
std::string effective_type(const CommissionConfig& config) {
    std::string type = commission_engine_trimmed(config.commission_type);
    if (type.empty()) return std::string(COMMISSION_NONE);
    if (type == COMMISSION_PER_TRADE) return std::string(COMMISSION_FIXED_PER_TRADE);
    return type;
}

// A negative amount counts as none; NaN is kept so that `money` refuses it.
double effective_amount(const CommissionConfig& config) noexcept {
    return config.amount < 0.0 ? 0.0 : config.amount;
}

ChargeProfile profile_for(const CommissionConfig& config, std::string_view currency) {
    return legacy_commission_profile(config.enabled, effective_type(config), effective_amount(config), currency);
}

core::Decimal conversion_rate(double rate) {
    if (!std::isfinite(rate) || rate <= 0.0) {
        throw core::ValueError("Account-currency conversion rate must be finite and positive.");
    }
    return core::Decimal::from_double(rate);
}

}  // namespace

std::string trade_cost_currency(const Trade& trade) {
    const std::string& code = !trade.cost_currency.empty()       ? trade.cost_currency.str()
                              : !trade.exposure_currency.empty() ? trade.exposure_currency.str()
                                                                 : std::string("USD");
    return upper_text(code);
}

CommissionEngine::CommissionEngine(CommissionConfig config) { configure(std::move(config)); }

void CommissionEngine::configure(CommissionConfig config) {
    // The set-up offers percentages up to 1000 while a rate above 100 % can
    // never be computed: refusing it here keeps the failure away from the
    // moment a position is already half opened or closed.
    if (config.enabled && effective_type(config) == COMMISSION_PERCENTAGE && effective_amount(config) > 100.0) {
        throw InvalidChargeRuleError("Percentage commission cannot exceed 100%.");
    }
    (void)profile_for(config, "USD");
    config_ = std::move(config);
}

ChargeBreakdown CommissionEngine::breakdown_for_volume(const Trade& trade, double price, double volume,
                                                       ChargeTiming timing, double account_conversion_rate) const {
    const std::string currency = trade_cost_currency(trade);
    auto profile = std::make_shared<const ChargeProfile>(profile_for(config_, currency));
    const instruments::PositionQuantity quantity(volume);
    const instruments::PositionQuantity multiplier(contract_multiplier_for_trade(trade));
    const instruments::PositionQuantity exact_price(price);
    core::Decimal notional = (quantity.amount() * multiplier.amount() * exact_price.amount()).abs();
    const std::string exposure = trade.exposure_currency.empty() ? currency : upper_text(trade.exposure_currency);
    const core::Decimal rate = conversion_rate(account_conversion_rate);
    if (exposure != currency) notional = notional * rate;

    ChargeCalculationContext fields;
    fields.instrument = trade.instrument_id;
    fields.trading_product = trade.trading_product_id;
    fields.trading_policy = trade.trading_policy_id;
    fields.quantity = quantity;
    fields.contract_multiplier = multiplier.amount();
    fields.side = trade.direction;
    fields.lifecycle_event = timing;
    fields.price = exact_price.amount();
    fields.turnover = notional;
    fields.notional = notional;
    fields.currency = currency;
    fields.charge_profile = std::move(profile);
    fields.trade_id = trade.trade_id;
    ChargeBreakdown breakdown = calculator_.calculate_charges(ChargeCalculationContext::make(std::move(fields)));
    breakdown.calculation_metadata["native_notional_currency"] = exposure;
    breakdown.calculation_metadata["charge_currency"] = currency;
    breakdown.calculation_metadata["account_conversion_rate"] = rate.to_string();
    return breakdown;
}

double CommissionEngine::calculate_for_volume(const Trade& trade, double price, double volume,
                                              double account_conversion_rate) const {
    return breakdown_for_volume(trade, price, volume, ChargeTiming::ON_POSITION_CLOSE, account_conversion_rate)
        .grand_total()
        .to_double();
}

double CommissionEngine::calculate(const Trade& trade, double price, double account_conversion_rate) const {
    return calculate_for_volume(trade, price, trade.lot_size, account_conversion_rate);
}

double CommissionEngine::book(Trade& trade, AccountManager& account, const ChargeBreakdown& breakdown,
                              std::string_view event_id) const {
    const CostApplicationResult result = application_service_.apply(account, trade, event_id, {&breakdown});
    return (result.applied ? result.amount : breakdown.grand_total()).to_double();
}

double CommissionEngine::apply_entry(Trade& trade, AccountManager& account, double account_conversion_rate) const {
    const ChargeBreakdown breakdown = breakdown_for_volume(trade, trade.entry_price, trade.lot_size,
                                                           ChargeTiming::ON_POSITION_OPEN, account_conversion_rate);
    const double commission = book(trade, account, breakdown, entry_event_id(trade));
    trade.entry_commission = commission;
    refresh_trade_costs(trade);
    return commission;
}

double CommissionEngine::apply_exit(Trade& trade, AccountManager* account, double account_conversion_rate) const {
    const double price = trade.close_price.value_or(trade.entry_price);
    const ChargeBreakdown breakdown =
        breakdown_for_volume(trade, price, trade.lot_size, ChargeTiming::ON_POSITION_CLOSE, account_conversion_rate);
    const double commission = account != nullptr ? book(trade, *account, breakdown, exit_event_id(trade))
                                                 : breakdown.grand_total().to_double();
    trade.exit_commission = commission;
    refresh_trade_costs(trade);
    trade.profit = trade.net_profit;
    return commission;
}

double CommissionEngine::apply_partial(Trade& trade, AccountManager& account, double price, double volume,
                                       std::string_view event_id, double account_conversion_rate) const {
    const ChargeBreakdown breakdown =
        breakdown_for_volume(trade, price, volume, ChargeTiming::ON_PARTIAL_CLOSE, account_conversion_rate);
    return book(trade, account, breakdown, event_id);
}

double CommissionEngine::close_balance_delta(const Trade& trade) noexcept {
    return trade.gross_profit - trade.exit_commission;
}

std::string CommissionEngine::entry_event_id(const Trade& trade) { return trade.trade_id + ":commission:open"; }

std::string CommissionEngine::exit_event_id(const Trade& trade) { return trade.trade_id + ":commission:close"; }

std::string CommissionEngine::partial_event_id(const Trade& trade, core::UtcTime close_time, double volume) {
    return trade.trade_id + ":commission:partial:" + core::format_iso_utc(close_time, core::IsoPrecision::AUTO) + ":" +
           core::shortest_repr(volume);
}

}  // namespace tav::trading
