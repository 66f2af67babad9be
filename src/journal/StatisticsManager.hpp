// journal/StatisticsManager.hpp
//
// The trading statistics of the closed trades of the running simulation:
// counts, win rate, sums, averages, extremes, streaks and the journal-driven
// analytics, floating-point and computed from scratch at every call. Note the
// definitions: a break-even trade (profit exactly 0) counts in the total and
// in the win-rate denominator, and the profit factor is 0.0 without losses.
// The profit factor itself is the account analytics' one (gross profit over
// gross loss, from each trade's gross result), so that every view gives the
// same figure; the "gross_profit" and "gross_loss" sums are of net results.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "journal/JournalAnalyticsManager.hpp"

namespace tav::journal {

//! The keys of the statistics map, in order.
inline constexpr std::array<std::string_view, 23> STATISTICS_KEYS = {
    "total_trades",          "winning_trades",         "losing_trades",  "win_rate",
    "gross_profit",          "gross_loss",             "net_profit",     "profit_factor",
    "average_win",           "average_loss",           "average_rr",     "largest_win",
    "largest_loss",          "max_consecutive_wins",   "max_consecutive_losses",
    "setup_analytics",       "mistake_analytics",      "best_setup",     "worst_setup",
    "most_frequent_mistake", "most_expensive_mistake", "process_score",  "equity_curve",
};

//! The statistics map; members in the order of STATISTICS_KEYS.
struct TradingStatistics {
    std::size_t total_trades = 0;
    std::size_t winning_trades = 0;
    std::size_t losing_trades = 0;
    double win_rate = 0.0;
    double gross_profit = 0.0;
    double gross_loss = 0.0;
    double net_profit = 0.0;
    double profit_factor = 0.0;
    double average_win = 0.0;
    double average_loss = 0.0;
    double average_rr = 0.0;
    double largest_win = 0.0;
    double largest_loss = 0.0;
    std::size_t max_consecutive_wins = 0;
    std::size_t max_consecutive_losses = 0;
    std::vector<SetupAnalyticsRow> setup_analytics;
    std::vector<MistakeAnalyticsRow> mistake_analytics;
    std::string best_setup;
    std::string worst_setup;
    std::string most_frequent_mistake;
    std::string most_expensive_mistake;
    int process_score = 100;
    std::vector<EquityPoint> equity_curve;

    //! The mapping form: the 23 keys in order; rows as objects with their
    //! members in order, curve points as [index, balance] pairs.
    [[nodiscard]] core::Json to_json() const;

    bool operator==(const TradingStatistics&) const = default;
};

class StatisticsManager {
public:
    StatisticsManager() = default;

    //! The statistics of `records`; without `journal_entries` every trade falls
    //! under the setup "Unspecified" and the mistake "None".
    [[nodiscard]] TradingStatistics calculate(const std::vector<trading::TradeRecord>& records,
                                              const std::vector<JournalEntry>* journal_entries = nullptr) const;
    [[nodiscard]] TradingStatistics calculate(const std::vector<trading::TradeRecord>& records,
                                              const std::vector<JournalEntry>& journal_entries) const {
        return calculate(records, &journal_entries);
    }

    [[nodiscard]] const JournalAnalyticsManager& analytics() const noexcept { return analytics_; }

private:
    //! The longest run of wins (or losses) in exit-time order; any other
    //! record, a break-even one included, ends a run.
    [[nodiscard]] static std::size_t max_streak(const std::vector<trading::TradeRecord>& records, bool wins);

    JournalAnalyticsManager analytics_;
};

}  // namespace tav::journal
