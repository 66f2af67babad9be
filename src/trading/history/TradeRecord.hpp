// trading/history/TradeRecord.hpp
//
// The flat history record of one closed position, written once when the
// position closes: the figures the journal, the statistics and the
// performance views read. Its mapping form ("history.json" and a saved
// simulation's "history" list) has the 34 members below as keys, in field
// order. Times are canonical UTC text to the second ("+00:00").
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"

namespace tav::trading {

//! The members of the mapping form, in field order.
inline constexpr std::array<std::string_view, 34> TRADE_RECORD_FIELDS{
    "trade_id",         "visible_trade_id",  "symbol",           "timeframe",        "direction",
    "entry_time",       "exit_time",         "entry_price",      "exit_price",       "stop_loss",
    "take_profit",      "lot_size",          "risk_amount",      "profit_loss",      "entry_commission",
    "exit_commission",  "gross_profit",      "commission",       "swap",             "swap_days",
    "long_swap_rate",   "short_swap_rate",   "total_costs",      "net_profit",       "profit_loss_percent",
    "rr_planned",       "rr_achieved",       "trade_duration",   "close_reason",     "required_margin",
    "used_margin_at_entry", "equity_at_entry", "spread_snapshot", "initial_stop_loss"};

struct TradeRecord {
    std::string trade_id;
    std::string visible_trade_id;
    std::string symbol;
    std::string timeframe;
    std::string direction;
    std::string entry_time;
    std::string exit_time;
    double entry_price = 0.0;
    double exit_price = 0.0;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    double lot_size = 0.0;
    double risk_amount = 0.0;
    double profit_loss = 0.0;
    double entry_commission = 0.0;
    double exit_commission = 0.0;
    double gross_profit = 0.0;
    double commission = 0.0;
    double swap = 0.0;
    int swap_days = 0;
    double long_swap_rate = 0.0;
    double short_swap_rate = 0.0;
    double total_costs = 0.0;
    double net_profit = 0.0;
    double profit_loss_percent = 0.0;
    double rr_planned = 0.0;
    double rr_achieved = 0.0;
    std::string trade_duration;
    std::string close_reason;
    double required_margin = 0.0;
    double used_margin_at_entry = 0.0;
    double equity_at_entry = 0.0;
    core::Json spread_snapshot = core::Json::object();
    std::optional<double> initial_stop_loss;

    [[nodiscard]] const std::string& uuid() const noexcept { return trade_id; }
    void set_uuid(std::string value) { trade_id = std::move(value); }
    //! The visible order number as text, empty when unset.
    [[nodiscard]] const std::string& order_number() const noexcept { return visible_trade_id; }

    //! The mapping form, keys in field order.
    [[nodiscard]] core::Json to_json() const;
    //! A record from a complete mapping (see `normalize_trade_record`).
    //! core::TypeError for a value that is no object, a missing member that
    //! has no default, a key that is no field, or a member of the wrong kind.
    [[nodiscard]] static TradeRecord from_json(const core::Json& mapping);

    friend bool operator==(const TradeRecord&, const TradeRecord&) = default;
};

//! `net_profit / risk_amount` in exact decimals as the nearest double (67.8
//! over 100 is 0.678); 0.0 when the risk is not positive or a figure is not finite.
[[nodiscard]] double achieved_r_multiple(double net_profit, double risk_amount) noexcept;

//! A difference of two instants as the history writes it: H:MM:SS, preceded by
//! "N day, " / "N days, " from one day on, followed by ".ffffff" when there
//! is a fraction of a second ("1 day, 1:01:01.500000"). A negative difference
//! counts whole days down, as "-1 day, 23:59:59".
[[nodiscard]] std::string format_trade_duration(core::Microseconds difference);

}  // namespace tav::trading
