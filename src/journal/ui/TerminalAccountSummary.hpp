// journal/ui/TerminalAccountSummary.hpp
//
// The account summary line at the top of the terminal's Trades tab: eleven
// labels (floating and realized P/L, balance, equity, margin figures, costs,
// currency and the open and pending counts) filled from an account analytics
// snapshot or from a mapping of account figures, named by the trading
// product's capital terminology. Malformed values never fail a fill: money
// shows as 0, costs as "Unavailable", the margin level as "No margin used" or
// "Unavailable", the currency as "Not recorded".
//
// GUI thread only.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "journal/ui/TerminalPanel.hpp"

class QLabel;

namespace tav::journal {

//! The keys and default label names, in grid order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> ACCOUNT_SUMMARY_KEYS = {{
    {"unrealized_pl", "Floating P/L"},
    {"realized_pl", "Realized P/L"},
    {"balance", "Balance"},
    {"equity", "Equity"},
    {"used_margin", "Used Margin"},
    {"free_margin", "Free Margin"},
    {"margin_level", "Margin Level"},
    {"total_costs", "Costs"},
    {"account_currency", "Currency"},
    {"open_position_count", "Open"},
    {"pending_order_count", "Pending"},
}};

class TerminalAccountSummary {
public:
    //! Builds the labels into the panel's account summary grid.
    explicit TerminalAccountSummary(TerminalPanel& panel);
    TerminalAccountSummary(const TerminalAccountSummary&) = delete;
    TerminalAccountSummary& operator=(const TerminalAccountSummary&) = delete;

    void fill(const TerminalAccountInput& input);
    //! Names, shows or hides the margin labels by the trade presentation's capital terms.
    void apply_capital_presentation();

    //! The label of `key`, or null.
    [[nodiscard]] QLabel* label(std::string_view key) const;
    //! The value texts of the last fill, in grid order.
    [[nodiscard]] const std::array<std::string, 11>& value_texts() const noexcept { return values_; }

private:
    [[nodiscard]] std::string label_name(std::size_t index) const;

    TerminalPanel& panel_;
    std::array<QLabel*, 11> labels_{};
    std::array<std::string, 11> values_{};
};

}  // namespace tav::journal
