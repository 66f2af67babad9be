// journal/ui/TerminalJournalViews.hpp
//
// What the terminal panel's journal, statistics and analytics views share
// with their readers: the tag lists of the journal table, the dashboard's
// keys and labels, and the equity curve widget. The views themselves are
// members of TerminalPanel (TerminalJournalViews.cpp); they are built and
// refilled with the panel but placed in no visible layout.
#pragma once

#include <QWidget>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "journal/JournalEntry.hpp"

namespace tav::trading {
struct TradeRecord;
}
namespace tav::trading_ui {
struct SessionStatistics;
}

namespace tav::journal {

//! The terminal's statistics mapping: the statistics manager's figures over
//! the closed-trade records (none for null) and the journal entries, with the
//! current session's figures under the keys "trades_today" ... "todays_average_rr".
[[nodiscard]] core::Json terminal_statistics_mapping(const std::vector<trading::TradeRecord>* records,
                                                     const std::vector<JournalEntry>& journal_entries,
                                                     const trading_ui::SessionStatistics& session);

//! The setup tags offered by a tag box; the first entry is empty.
inline constexpr std::array<std::string_view, 9> SETUP_OPTIONS = {
    "",        "Opening Range Breakout", "EMA Pullback", "Breakout Retest", "Range Breakout", "Support Resistance",
    "Trend Continuation", "Reversal", "Custom",
};

inline constexpr std::array<std::string_view, 10> MISTAKE_OPTIONS = {
    "None",           "FOMO",          "Early Entry",     "Late Entry",    "Counter Trend",
    "Oversized Risk", "Moved Stop Loss", "No Confirmation", "Revenge Trade", "Custom",
};

//! The statistics dashboard's keys and labels, in order (two pairs to a row).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 19> STATISTICS_DASHBOARD_FIELDS = {{
    {"total_trades", "Total Trades"},
    {"winning_trades", "Winning Trades"},
    {"losing_trades", "Losing Trades"},
    {"win_rate", "Win Rate"},
    {"net_profit", "Net Profit"},
    {"profit_factor", "Profit Factor"},
    {"average_rr", "Average RR"},
    {"average_win", "Average Win"},
    {"average_loss", "Average Loss"},
    {"largest_win", "Largest Win"},
    {"largest_loss", "Largest Loss"},
    {"max_consecutive_wins", "Consecutive Wins"},
    {"max_consecutive_losses", "Consecutive Losses"},
    {"trades_today", "Trades Today"},
    {"wins_today", "Wins Today"},
    {"losses_today", "Losses Today"},
    {"todays_win_rate", "Today's Win Rate"},
    {"todays_net_profit", "Today's Net Profit"},
    {"todays_average_rr", "Today's Average RR"},
}};

//! The read-only equity curve: balance (left axis "Balance") by completed
//! trade (bottom axis "Trade"), one teal line with circle markers over a
//! faint grid. Without points it draws only the frame.
class TerminalEquityCurve : public QWidget {
public:
    static constexpr const char* LINE_COLOR = "#13B8A6";
    static constexpr const char* BACKGROUND_COLOR = "#131722";
    static constexpr int LINE_WIDTH = 2;
    static constexpr int MARKER_SIZE = 5;
    static constexpr double GRID_OPACITY = 0.2;

    explicit TerminalEquityCurve(QWidget* parent = nullptr);

    void clear();
    //! (trade index, balance) in drawing order.
    void set_points(std::vector<std::pair<double, double>> points);
    [[nodiscard]] const std::vector<std::pair<double, double>>& points() const noexcept { return points_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::pair<double, double>> points_;
};

}  // namespace tav::journal
