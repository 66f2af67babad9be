// journal/JournalAnalyticsManager.hpp
//
// The journal-driven trade analytics: every closed-trade record joined with
// its legacy journal entry, then performance by setup tag and by mistake tag,
// the best and worst setup, the most frequent and the most expensive mistake,
// a process score charging discipline mistakes, and an equity curve. The
// figures are floating-point, computed from scratch at every call; the exact
// account figures of the terminal are a separate path (AccountAnalytics.hpp)
// with definitions of their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal/JournalEntry.hpp"
#include "trading/history/TradeRecord.hpp"

namespace tav::journal {

//! The process-score charge of each discipline mistake, in table order; every
//! other mistake tag is charged 0.
inline constexpr std::pair<std::string_view, int> DISCIPLINE_MISTAKES[] = {
    {"FOMO", 6}, {"Revenge Trade", 8}, {"Moved Stop Loss", 7}, {"Counter Trend", 5}, {"Oversized Risk", 6},
};

//! The charge of a mistake tag, compared exactly; 0 for any other tag.
[[nodiscard]] int discipline_charge(std::string_view mistake_tag) noexcept;

inline constexpr std::string_view UNSPECIFIED_SETUP = "Unspecified";
inline constexpr std::string_view NO_MISTAKE = "None";

//! One record with its journal entry. Both point into the sequences given to
//! `join_trades`, which must outlive the joined trades.
struct JoinedTrade {
    const trading::TradeRecord* record = nullptr;
    const JournalEntry* journal = nullptr;  //!< null without an entry

    //! The entry's setup tag without surrounding blanks; "Unspecified" without
    //! an entry or for a blank tag.
    [[nodiscard]] std::string setup_tag() const;
    //! The entry's mistake tag without surrounding blanks; "None" without an
    //! entry or for a blank tag.
    [[nodiscard]] std::string mistake_tag() const;
};

//! Members in the order of the statistics map.
struct SetupAnalyticsRow {
    std::string setup;
    std::size_t trades = 0;
    std::size_t wins = 0;
    std::size_t losses = 0;
    double win_rate = 0.0;  //!< percent
    double net_profit = 0.0;
    double average_rr = 0.0;
    double largest_win = 0.0;
    double largest_loss = 0.0;

    bool operator==(const SetupAnalyticsRow&) const = default;
};

struct MistakeAnalyticsRow {
    std::string mistake;
    std::size_t occurrences = 0;
    double net_profit_impact = 0.0;
    double average_loss = 0.0;
    double win_rate = 0.0;  //!< percent

    bool operator==(const MistakeAnalyticsRow&) const = default;
};

//! (trade index, balance); index 0 is the starting balance.
using EquityPoint = std::pair<std::size_t, double>;

//! Holds no state: every call computes from its arguments.
class JournalAnalyticsManager {
public:
    //! One joined trade per record, in record order; of two entries with the
    //! same trade id the later one wins.
    [[nodiscard]] std::vector<JoinedTrade> join_trades(const std::vector<trading::TradeRecord>& records,
                                                       const std::vector<JournalEntry>& entries) const;

    //! Rows grouped by setup tag (groups in first-seen order), sorted by net
    //! profit, then win rate, both descending; ties keep group order.
    [[nodiscard]] std::vector<SetupAnalyticsRow> setup_analytics(const std::vector<JoinedTrade>& joined) const;
    //! Rows grouped by mistake tag, sorted by net profit impact ascending
    //! (costliest first); ties keep group order. "None" is a row like any other.
    [[nodiscard]] std::vector<MistakeAnalyticsRow> mistake_analytics(const std::vector<JoinedTrade>& joined) const;

    //! The setup of the greatest (net profit, win rate); earliest on a tie;
    //! empty without rows.
    [[nodiscard]] std::string best_setup(const std::vector<SetupAnalyticsRow>& rows) const;
    //! The setup of the least (net profit, win rate); earliest on a tie.
    [[nodiscard]] std::string worst_setup(const std::vector<SetupAnalyticsRow>& rows) const;
    //! "TAG (N)" for the most counted tag other than "None" (first met on a
    //! tie); empty when no trade has a mistake.
    [[nodiscard]] std::string most_frequent_mistake(const std::vector<JoinedTrade>& joined) const;
    //! "TAG (-125.50)" for the row other than "None" with the lowest negative
    //! impact (earliest on a tie); empty when none has a negative impact.
    [[nodiscard]] std::string most_expensive_mistake(const std::vector<MistakeAnalyticsRow>& rows) const;
    //! 100 less the discipline charges of all trades, clamped to 0..100.
    [[nodiscard]] int process_score(const std::vector<JoinedTrade>& joined) const;
    //! (0, starting balance), then (i, balance after the i-th record) with the
    //! records ordered by exit time text (equal times keep input order).
    [[nodiscard]] std::vector<EquityPoint> equity_curve(const std::vector<trading::TradeRecord>& records,
                                                        double starting_balance = 0.0) const;
};

//! The records' positions ordered by `exit_time` text ascending; equal times
//! keep input order.
[[nodiscard]] std::vector<std::size_t> exit_order(const std::vector<trading::TradeRecord>& records);

}  // namespace tav::journal
