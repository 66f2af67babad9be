// trading/TradeLevelMetrics.cpp
#include "trading/TradeLevelMetrics.hpp"

#include <cmath>

#include "core/Errors.hpp"
#include "core/NumberText.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

namespace {

double conversion_rate_of(const Trade& trade) {
    const core::Json& meta = trade.exposure_metadata;
    if (!meta.is_object()) return 1.0;
    const auto it = meta.find("account_conversion_rate");
    if (it == meta.end()) return 1.0;
    std::optional<double> rate;
    if (it->is_number()) {
        rate = it->get<double>();
    } else if (it->is_string()) {
        rate = core::parse_double(it->get_ref<const std::string&>());
    }
    if (!rate || !std::isfinite(*rate) || *rate <= 0.0) return 1.0;
    return *rate;
}

}  // namespace

double account_conversion_rate_of(const Trade& trade) noexcept {
    try {
        return conversion_rate_of(trade);
    } catch (...) {
        return 1.0;
    }
}

TradeLevelMetrics calculate_trade_level_metrics(const Trade& trade, std::optional<double> stop_loss,
                                                std::optional<double> take_profit, double pip_size) {
    TradeLevelMetrics m;
    const double contract_value = trade.quantity.to_float() * contract_multiplier_for_trade(trade);
    const double rate = conversion_rate_of(trade);
    const double entry = trade.entry_price;
    if (stop_loss) {
        const double distance = std::abs(entry - *stop_loss);
        m.stop_distance = distance;
        if (pip_size > 0.0) m.stop_pips = distance / pip_size;
        const double adverse = trade.is_buy() ? entry - *stop_loss : *stop_loss - entry;
        m.signed_risk_amount = adverse * contract_value * rate;
        m.locked_profit = m.signed_risk_amount < 0.0 ? std::abs(m.signed_risk_amount) : 0.0;
    }
    if (take_profit) {
        const double distance = std::abs(*take_profit - entry);
        m.reward_distance = distance;
        m.reward_amount = distance * contract_value * rate;
    }
    if (m.stop_distance && *m.stop_distance != 0.0 && m.reward_distance) {
        m.rr = *m.reward_distance / *m.stop_distance;
    }
    return m;
}

std::optional<double> closed_trade_risk_amount(const Trade& trade) {
    double risk = trade.initial_risk_amount;
    if (risk <= 0.0 && trade.stop_loss) {
        // In the account currency, like the profit it divides and like the
        // initial risk the adapter stores at open.
        risk = std::abs(trade.entry_price - *trade.stop_loss) * trade.quantity.to_float() *
               trade.contract_multiplier * account_conversion_rate_of(trade);
    }
    if (!(risk > 0.0)) return std::nullopt;
    return risk;
}

std::optional<double> calculate_closed_trade_result_r(const Trade& trade) {
    const std::optional<double> risk = closed_trade_risk_amount(trade);
    if (!risk) return std::nullopt;
    const std::optional<core::Decimal> profit = account_money(trade.profit);
    const std::optional<core::Decimal> divisor = account_money(*risk);
    if (!profit || !divisor || divisor->sign() <= 0) return trade.profit / *risk;
    return (*profit / *divisor).to_double();
}

std::string r_multiple_digits(const core::Decimal& value) {
    try {
        const core::Decimal shown = value.quantize(-2, core::Rounding::HALF_EVEN);
        // A loss too small to show is 0.00R, not -0.00R.
        return (shown.is_zero() ? shown.abs() : shown).to_string();
    } catch (const core::ValueError&) {
        return value.to_string();  // more than 28 digits before the point
    }
}

std::string r_multiple_digits(double value) {
    if (!std::isfinite(value)) return {};
    return r_multiple_digits(core::Decimal::from_double(value));
}

std::string r_multiple_text(const core::Decimal& value) { return r_multiple_digits(value) + "R"; }

std::string r_multiple_text(double value) {
    std::string digits = r_multiple_digits(value);
    return digits.empty() ? digits : digits + "R";
}

}  // namespace tav::trading
