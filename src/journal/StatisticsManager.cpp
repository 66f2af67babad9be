#include "journal/StatisticsManager.hpp"

#include <algorithm>
#include <cmath>

#include "core/Decimal.hpp"

namespace tav::journal {

core::Json TradingStatistics::to_json() const {
    core::Json setups = core::Json::array();
    for (const SetupAnalyticsRow& row : setup_analytics) {
        setups.push_back(core::Json{{"setup", row.setup},
                                    {"trades", row.trades},
                                    {"wins", row.wins},
                                    {"losses", row.losses},
                                    {"win_rate", row.win_rate},
                                    {"net_profit", row.net_profit},
                                    {"average_rr", row.average_rr},
                                    {"largest_win", row.largest_win},
                                    {"largest_loss", row.largest_loss}});
    }
    core::Json mistakes = core::Json::array();
    for (const MistakeAnalyticsRow& row : mistake_analytics) {
        mistakes.push_back(core::Json{{"mistake", row.mistake},
                                      {"occurrences", row.occurrences},
                                      {"net_profit_impact", row.net_profit_impact},
                                      {"average_loss", row.average_loss},
                                      {"win_rate", row.win_rate}});
    }
    core::Json curve = core::Json::array();
    for (const auto& [index, balance] : equity_curve) {
        curve.push_back(core::Json::array({index, balance}));
    }
    core::Json out = core::Json::object();
    out["total_trades"] = total_trades;
    out["winning_trades"] = winning_trades;
    out["losing_trades"] = losing_trades;
    out["win_rate"] = win_rate;
    out["gross_profit"] = gross_profit;
    out["gross_loss"] = gross_loss;
    out["net_profit"] = net_profit;
    out["profit_factor"] = profit_factor;
    out["average_win"] = average_win;
    out["average_loss"] = average_loss;
    out["average_rr"] = average_rr;
    out["largest_win"] = largest_win;
    out["largest_loss"] = largest_loss;
    out["max_consecutive_wins"] = max_consecutive_wins;
    out["max_consecutive_losses"] = max_consecutive_losses;
    out["setup_analytics"] = std::move(setups);
    out["mistake_analytics"] = std::move(mistakes);
    out["best_setup"] = best_setup;
    out["worst_setup"] = worst_setup;
    out["most_frequent_mistake"] = most_frequent_mistake;
    out["most_expensive_mistake"] = most_expensive_mistake;
    out["process_score"] = process_score;
    out["equity_curve"] = std::move(curve);
    return out;
}

std::size_t StatisticsManager::max_streak(const std::vector<trading::TradeRecord>& records, bool wins) {
    std::size_t longest = 0;
    std::size_t current = 0;
    for (const std::size_t position : exit_order(records)) {
        const double profit = records[position].profit_loss;
        if (wins ? profit > 0.0 : profit < 0.0) {
            longest = std::max(longest, ++current);
        } else {
            current = 0;
        }
    }
    return longest;
}

TradingStatistics StatisticsManager::calculate(const std::vector<trading::TradeRecord>& records,
                                               const std::vector<JournalEntry>* journal_entries) const {
    TradingStatistics s;
    s.total_trades = records.size();
    double rr_sum = 0.0;
    // The profit factor is the one of every other view: gross profit over
    // gross loss, each trade by its gross result.
    core::Decimal gross_won;
    core::Decimal gross_lost;
    for (const trading::TradeRecord& record : records) {
        rr_sum += record.rr_achieved;
        if (std::isfinite(record.gross_profit)) {
            const core::Decimal gross = core::Decimal::from_double(record.gross_profit);
            if (gross.sign() > 0) {
                gross_won += gross;
            } else if (gross.sign() < 0) {
                gross_lost += gross;
            }
        }
        const double profit = record.profit_loss;
        if (profit > 0.0) {
            s.largest_win = s.winning_trades == 0 ? profit : std::max(s.largest_win, profit);
            ++s.winning_trades;
            s.gross_profit += profit;
        } else if (profit < 0.0) {
            s.largest_loss = s.losing_trades == 0 ? profit : std::min(s.largest_loss, profit);
            ++s.losing_trades;
            s.gross_loss += profit;
        }
    }
    s.win_rate = s.total_trades == 0
                     ? 0.0
                     : static_cast<double>(s.winning_trades) / static_cast<double>(s.total_trades) * 100.0;
    s.net_profit = s.gross_profit + s.gross_loss;
    s.profit_factor = gross_lost.is_zero() ? 0.0 : (gross_won / gross_lost.abs()).to_double();
    s.average_win = s.winning_trades == 0 ? 0.0 : s.gross_profit / static_cast<double>(s.winning_trades);
    s.average_loss = s.losing_trades == 0 ? 0.0 : s.gross_loss / static_cast<double>(s.losing_trades);
    s.average_rr = s.total_trades == 0 ? 0.0 : rr_sum / static_cast<double>(s.total_trades);
    s.max_consecutive_wins = max_streak(records, true);
    s.max_consecutive_losses = max_streak(records, false);

    static const std::vector<JournalEntry> no_entries;
    const std::vector<JoinedTrade> joined =
        analytics_.join_trades(records, journal_entries == nullptr ? no_entries : *journal_entries);
    s.setup_analytics = analytics_.setup_analytics(joined);
    s.mistake_analytics = analytics_.mistake_analytics(joined);
    s.best_setup = analytics_.best_setup(s.setup_analytics);
    s.worst_setup = analytics_.worst_setup(s.setup_analytics);
    s.most_frequent_mistake = analytics_.most_frequent_mistake(joined);
    s.most_expensive_mistake = analytics_.most_expensive_mistake(s.mistake_analytics);
    s.process_score = analytics_.process_score(joined);
    s.equity_curve = analytics_.equity_curve(records);
    return s;
}

}  // namespace tav::journal
