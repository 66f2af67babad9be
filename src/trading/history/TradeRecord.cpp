// trading/history/TradeRecord.cpp
#include "trading/history/TradeRecord.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/Decimal.hpp"
#include "core/Errors.hpp"

namespace tav::trading {

namespace {

using core::Json;

// Members a mapping may leave out; the record's defaults apply.
constexpr std::array<std::string_view, 5> DEFAULTED{"required_margin", "used_margin_at_entry", "equity_at_entry",
                                                    "spread_snapshot", "initial_stop_loss"};

Json optional_number(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

[[noreturn]] void wrong_kind(std::string_view key, std::string_view kind) {
    throw core::TypeError("TradeRecord member '" + std::string(key) + "' must be " + std::string(kind));
}

class Reader {
public:
    explicit Reader(const Json& mapping) : mapping_(mapping) {}

    const Json* member(std::string_view key) const {
        const Json* value = core::find_key(mapping_, key);
        if (value == nullptr && std::find(DEFAULTED.begin(), DEFAULTED.end(), key) == DEFAULTED.end()) {
            throw core::TypeError("TradeRecord is missing the member '" + std::string(key) + "'");
        }
        return value;
    }
    void text(std::string_view key, std::string& out) const {
        const Json* value = member(key);
        if (value == nullptr || value->is_null()) return;
        if (!value->is_string()) wrong_kind(key, "text");
        out = value->get<std::string>();
    }
    void number(std::string_view key, double& out) const {
        const Json* value = member(key);
        if (value == nullptr) return;
        if (!value->is_number()) wrong_kind(key, "a number");
        out = value->get<double>();
    }
    void optional(std::string_view key, std::optional<double>& out) const {
        const Json* value = member(key);
        if (value == nullptr || value->is_null()) {
            out.reset();
            return;
        }
        if (!value->is_number()) wrong_kind(key, "a number or null");
        out = value->get<double>();
    }
    void whole(std::string_view key, int& out) const {
        const Json* value = member(key);
        if (value == nullptr) return;
        if (value->is_number_integer()) {
            out = static_cast<int>(value->get<std::int64_t>());
        } else if (value->is_number_float() && std::isfinite(value->get<double>())) {
            out = static_cast<int>(std::trunc(value->get<double>()));
        } else {
            wrong_kind(key, "a whole number");
        }
    }
    void object(std::string_view key, Json& out) const {
        const Json* value = member(key);
        if (value == nullptr) return;
        if (value->is_null()) {
            out = Json::object();
            return;
        }
        if (!value->is_object()) wrong_kind(key, "a mapping");
        out = *value;
    }

private:
    const Json& mapping_;
};

}  // namespace

double achieved_r_multiple(double net_profit, double risk_amount) noexcept {
    if (!(risk_amount > 0.0) || !std::isfinite(risk_amount) || !std::isfinite(net_profit)) return 0.0;
    try {
        return (core::Decimal::from_double(net_profit) / core::Decimal::from_double(risk_amount)).to_double();
    } catch (const std::exception&) {
        return net_profit / risk_amount;
    }
}

Json TradeRecord::to_json() const {
    Json out = Json::object();
    out["trade_id"] = trade_id;
    out["visible_trade_id"] = visible_trade_id;
    out["symbol"] = symbol;
    out["timeframe"] = timeframe;
    out["direction"] = direction;
    out["entry_time"] = entry_time;
    out["exit_time"] = exit_time;
    out["entry_price"] = entry_price;
    out["exit_price"] = exit_price;
    out["stop_loss"] = optional_number(stop_loss);
    out["take_profit"] = optional_number(take_profit);
    out["lot_size"] = lot_size;
    out["risk_amount"] = risk_amount;
    out["profit_loss"] = profit_loss;
    out["entry_commission"] = entry_commission;
    out["exit_commission"] = exit_commission;
    out["gross_profit"] = gross_profit;
    out["commission"] = commission;
    out["swap"] = swap;
    out["swap_days"] = swap_days;
    out["long_swap_rate"] = long_swap_rate;
    out["short_swap_rate"] = short_swap_rate;
    out["total_costs"] = total_costs;
    out["net_profit"] = net_profit;
    out["profit_loss_percent"] = profit_loss_percent;
    out["rr_planned"] = rr_planned;
    out["rr_achieved"] = rr_achieved;
    out["trade_duration"] = trade_duration;
    out["close_reason"] = close_reason;
    out["required_margin"] = required_margin;
    out["used_margin_at_entry"] = used_margin_at_entry;
    out["equity_at_entry"] = equity_at_entry;
    out["spread_snapshot"] = spread_snapshot.is_object() ? spread_snapshot : Json::object();
    out["initial_stop_loss"] = optional_number(initial_stop_loss);
    return out;
}

TradeRecord TradeRecord::from_json(const Json& mapping) {
    if (!mapping.is_object()) throw core::TypeError("TradeRecord must be built from a mapping");
    for (const auto& [key, value] : mapping.items()) {
        if (std::find(TRADE_RECORD_FIELDS.begin(), TRADE_RECORD_FIELDS.end(), key) == TRADE_RECORD_FIELDS.end()) {
            throw core::TypeError("TradeRecord has no field '" + key + "'");
        }
    }
    const Reader r(mapping);
    TradeRecord t;
    r.text("trade_id", t.trade_id);
    r.text("visible_trade_id", t.visible_trade_id);
    r.text("symbol", t.symbol);
    r.text("timeframe", t.timeframe);
    r.text("direction", t.direction);
    r.text("entry_time", t.entry_time);
    r.text("exit_time", t.exit_time);
    r.number("entry_price", t.entry_price);
    r.number("exit_price", t.exit_price);
    r.optional("stop_loss", t.stop_loss);
    r.optional("take_profit", t.take_profit);
    r.number("lot_size", t.lot_size);
    r.number("risk_amount", t.risk_amount);
    r.number("profit_loss", t.profit_loss);
    r.number("entry_commission", t.entry_commission);
    r.number("exit_commission", t.exit_commission);
    r.number("gross_profit", t.gross_profit);
    r.number("commission", t.commission);
    r.number("swap", t.swap);
    r.whole("swap_days", t.swap_days);
    r.number("long_swap_rate", t.long_swap_rate);
    r.number("short_swap_rate", t.short_swap_rate);
    r.number("total_costs", t.total_costs);
    r.number("net_profit", t.net_profit);
    r.number("profit_loss_percent", t.profit_loss_percent);
    r.number("rr_planned", t.rr_planned);
    r.number("rr_achieved", t.rr_achieved);
    r.text("trade_duration", t.trade_duration);
    r.text("close_reason", t.close_reason);
    r.number("required_margin", t.required_margin);
    r.number("used_margin_at_entry", t.used_margin_at_entry);
    r.number("equity_at_entry", t.equity_at_entry);
    r.object("spread_snapshot", t.spread_snapshot);
    r.optional("initial_stop_loss", t.initial_stop_loss);
    return t;
}

std::string format_trade_duration(core::Microseconds difference) {
    constexpr long long US_PER_SECOND = 1'000'000;
    constexpr long long US_PER_DAY = 86'400 * US_PER_SECOND;
    long long total = difference.count();
    long long days = total / US_PER_DAY;
    long long rest = total % US_PER_DAY;
    if (rest < 0) {
        rest += US_PER_DAY;
        --days;
    }
    const long long seconds = rest / US_PER_SECOND;
    const long long micros = rest % US_PER_SECOND;
    char clock[40];
    if (micros != 0) {
        std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld.%06lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60, micros);
    } else {
        std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    if (days == 0) return clock;
    const bool one = days == 1 || days == -1;
    return std::to_string(days) + (one ? " day, " : " days, ") + clock;
}

}  // namespace tav::trading
