// journal/AccountAnalytics.hpp
//
// Exact, explainable account figures: a snapshot of the account at one
// replay moment, a performance summary over universal-history rows, the same
// summary split by one grouping dimension, and the registry of metric
// definitions that tooltips, the details dialog and the reports quote.
//
// Everything is a new immutable value computed from scratch. A figure that
// cannot be computed from complete data in one currency is absent, never
// estimated, and the reason becomes a data-quality note. Every close books
// money, so the money of a partial close counts in the sums and in its
// trade's result, and a trade is a win or a loss by its whole result; the
// partial-close rows are also counted as activity. These definitions differ
// from the journal statistics (StatisticsManager.hpp) on purpose: the win
// rate here leaves break-even trades out, and the profit factor is absent
// without losing trades.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "trading/AccountManager.hpp"
#include "trading/MarginSnapshot.hpp"
#include "trading/trade_cost_reconciliation.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"

namespace tav::journal {

// ---- decimal coercion ----

//! strict: an absent, unparsable or non-finite value becomes 0;
//! optional: it becomes absent.
enum class CoercionMode { STRICT, OPTIONAL };

//! A value read from its text form (a double from its shortest round-trip
//! text); absent where the value is absent, unparsable or not finite.
[[nodiscard]] std::optional<core::Decimal> coerce_optional(std::optional<double> value) noexcept;
[[nodiscard]] std::optional<core::Decimal> coerce_optional(std::optional<std::string_view> text) noexcept;
[[nodiscard]] inline std::optional<core::Decimal> coerce_optional(const std::optional<core::Decimal>& value) noexcept {
    return value;
}
//! The same values, 0 where the optional form is absent.
template <class T>
[[nodiscard]] core::Decimal coerce_strict(const T& value) noexcept {
    return coerce_optional(value).value_or(core::Decimal{});
}
template <class T>
[[nodiscard]] std::optional<core::Decimal> coerce_decimal(const T& value, CoercionMode mode) noexcept {
    std::optional<core::Decimal> out = coerce_optional(value);
    if (!out && mode == CoercionMode::STRICT) {
        out = core::Decimal{};
    }
    return out;
}

// ---- metric definitions ----

struct MetricDefinition {
    std::string_view name;
    std::string_view source;
    //! "A" account manager, "B" certified margin snapshot or cost
    //! reconciliation, "C" summed from history rows, "D" unsupported.
    std::string_view classification;
    std::string_view definition;
    std::string_view included_records;
    std::string_view excluded_records;
    bool supported = true;
};

//! The registry: 17 definitions in order, keyed by metric key.
inline constexpr std::array<std::pair<std::string_view, MetricDefinition>, 17> METRIC_DEFINITIONS = {{
    {"balance",
     {"Balance", "AccountManager.balance", "A", "Canonical posted account balance.", "Live account state",
      "History projections", true}},
    {"equity",
     {"Equity", "MarginSnapshot.equity", "B", "Certified margin snapshot equity.", "Live account state",
      "History projections", true}},
    {"used_margin",
     {"Used Margin", "MarginSnapshot.used_margin", "B", "Certified allocated margin.", "Open positions",
      "Closed trades and pending orders", true}},
    {"free_margin",
     {"Free Margin", "MarginSnapshot.free_margin", "B", "Certified equity less used margin.", "Live account state",
      "History projections", true}},
    {"margin_level",
     {"Margin Level", "MarginSnapshot.margin_level", "B",
      "Certified margin level; unavailable when no margin is used.", "Live account state", "History projections",
      true}},
    {"unrealized_pl",
     {"Floating P/L", "AccountManager.floating_pnl", "A", "Canonical unrealized P/L for open positions.",
      "Open positions", "Closed trades and pending orders", true}},
    {"realized_pl",
     {"Realized P/L", "AccountManager.closed_pnl", "A", "Canonical cumulative posted closed P/L.",
      "Lifecycle-posted closes", "Pending orders", true}},
    {"total_costs",
     {"Total Costs", "TradeCostReconciliationResult.total_cost", "B",
      "Reconciled applied charge, tax, and financing component records.", "Applied cost allocations",
      "Unapplied estimates", true}},
    {"closed_trade_count",
     {"Closed Trades", "UniversalHistoryProjection.position_close", "C", "Unique final completed-trade records.",
      "Final position_close rows", "Partial-close and pending-order rows", true}},
    {"partial_close_event_count",
     {"Partial Closes", "UniversalHistoryProjection.partial_close", "C",
      "Unique partial-close activity rows; their money counts in their trade's P/L.", "Partial-close rows",
      "Final and pending rows", true}},
    {"gross_profit",
     {"Gross Profit", "UniversalHistoryProjection.gross_pl", "C",
      "Sum of positive gross P/L per trade, its partial closes included.", "Final and partial-close rows",
      "Pending-order rows", true}},
    {"gross_loss",
     {"Gross Loss", "UniversalHistoryProjection.gross_pl", "C",
      "Sum of negative gross P/L per trade, its partial closes included.", "Final and partial-close rows",
      "Pending-order rows", true}},
    {"net_realized_pl",
     {"Net Realized P/L", "UniversalHistoryProjection.net_pl", "C",
      "Sum of canonical net P/L of every final and partial close; the opening commission of a position still "
      "open counts once it closes.",
      "Final and partial-close rows", "Pending-order rows and the opening commission of positions still open", true}},
    {"win_rate",
     {"Win Rate", "UniversalHistoryProjection.net_pl", "C",
      "Winning completed trades divided by winning plus losing completed trades; break-even excluded.",
      "Completed trades with net P/L, partial closes included", "Break-even trades, open positions, and pending-order rows",
      true}},
    {"profit_factor",
     {"Profit Factor", "UniversalHistoryProjection.gross_pl", "C",
      "Gross profit divided by absolute gross loss; unavailable with no losing trades.", "Final and partial-close rows",
      "Pending-order rows", true}},
    {"drawdown",
     {"Drawdown", "No canonical equity time series", "D", "Unsupported without a canonical account-equity series.",
      "None", "All records", false}},
    {"risk_adjusted_returns",
     {"Risk-adjusted Returns", "No canonical return series", "D",
      "Unsupported without a canonical periodic return series.", "None", "All records", false}},
}};

//! A registered definition, or null.
[[nodiscard]] const MetricDefinition* find_metric_definition(std::string_view key) noexcept;

//! A definition with owned texts (the registered one or the fallback).
struct ResolvedMetricDefinition {
    std::string name;
    std::string source;
    std::string classification;
    std::string definition;
    std::string included_records;
    std::string excluded_records;
    bool supported = true;

    bool operator==(const ResolvedMetricDefinition&) const = default;
};

//! The registered definition of `key`; otherwise the fallback: the key with
//! underscores as blanks and every word capitalised, source "Not recorded",
//! class "D", "No canonical definition is registered.", included "None",
//! excluded "All records", not supported.
[[nodiscard]] ResolvedMetricDefinition metric_definition(std::string_view key);

// ---- data-quality notes ----

inline constexpr std::string_view NOTE_CURRENCY_NOT_RECORDED = "Account currency is not recorded.";
inline constexpr std::string_view NOTE_MIXED_CURRENCIES =
    "Mixed currencies are not aggregated; conversion is unavailable.";
inline constexpr std::string_view NOTE_MISSING_NET_PL = "One or more completed trades has no canonical net P/L.";
inline constexpr std::string_view UNKNOWN_CURRENCY = "Unknown";

//! The note of an account whose realized P/L and costs hold commission
//! charged when positions still open were opened, which the history rows
//! carry only once those positions close; `amount` is that money as shown
//! ("USD 2.10").
[[nodiscard]] std::string open_position_commission_note(std::string_view amount);

// ---- the account snapshot ----

struct AccountAnalyticsSnapshot {
    std::optional<core::UtcTime> snapshot_time;
    std::string account_currency = std::string(UNKNOWN_CURRENCY);
    core::Decimal balance;
    core::Decimal equity;
    core::Decimal used_margin;
    core::Decimal free_margin;
    std::optional<core::Decimal> margin_level;
    core::Decimal unrealized_pl;
    core::Decimal realized_pl;
    std::optional<core::Decimal> total_costs;
    std::optional<core::Decimal> total_charges;
    //! The commission among the charges.
    std::optional<core::Decimal> total_commission;
    std::optional<core::Decimal> total_taxes;
    std::optional<core::Decimal> total_financing;
    std::size_t open_position_count = 0;
    std::size_t pending_order_count = 0;
    std::vector<std::string> data_quality;

    //! The account's currency (upper-cased; "Unknown" with a note when unset
    //! or empty), balance, floating and closed profit; the margin snapshot's
    //! used margin, equity, free margin and margin level (absent when not
    //! finite and whenever the used margin is exactly 0); the five cost
    //! totals of `cost_state`, all absent without it; the counts as given.
    //! Money is to the cent the account shows.
    [[nodiscard]] static AccountAnalyticsSnapshot from_canonical(
        const trading::AccountManager& account, const trading::MarginSnapshot& margin,
        std::size_t open_position_count, std::size_t pending_order_count,
        const trading::TradeCostReconciliationResult* cost_state = nullptr,
        std::optional<core::UtcTime> snapshot_time = std::nullopt);
    //! The same, counting the two collections.
    template <std::ranges::sized_range Positions, std::ranges::sized_range Orders>
    [[nodiscard]] static AccountAnalyticsSnapshot from_canonical(
        const trading::AccountManager& account, const trading::MarginSnapshot& margin,
        const Positions& open_positions, const Orders& pending_orders,
        const trading::TradeCostReconciliationResult* cost_state = nullptr,
        std::optional<core::UtcTime> snapshot_time = std::nullopt) {
        return from_canonical(account, margin, static_cast<std::size_t>(std::ranges::size(open_positions)),
                              static_cast<std::size_t>(std::ranges::size(pending_orders)), cost_state, snapshot_time);
    }

    bool operator==(const AccountAnalyticsSnapshot&) const = default;
};

// ---- performance over history rows ----

struct PerformanceSummary {
    std::size_t record_count = 0;
    std::size_t closed_trade_count = 0;
    std::size_t partial_close_event_count = 0;
    std::size_t pending_trigger_count = 0;
    std::size_t pending_cancel_count = 0;
    std::size_t pending_reject_count = 0;
    std::size_t pending_expire_count = 0;
    std::size_t winning_trade_count = 0;
    std::size_t losing_trade_count = 0;
    std::size_t breakeven_trade_count = 0;
    std::optional<core::Decimal> gross_profit;
    std::optional<core::Decimal> gross_loss;
    std::optional<core::Decimal> net_realized_pl;
    std::optional<core::Decimal> total_commission;
    std::optional<core::Decimal> total_taxes;
    std::optional<core::Decimal> total_fees;
    std::optional<core::Decimal> total_financing;
    std::optional<core::Decimal> total_swap;
    std::optional<core::Decimal> total_costs;
    std::optional<core::Decimal> average_win;
    std::optional<core::Decimal> average_loss;
    std::optional<core::Decimal> largest_win;
    std::optional<core::Decimal> largest_loss;
    std::optional<core::Decimal> profit_factor;
    std::optional<core::Decimal> win_rate;  //!< percent, 0 to 100
    std::optional<core::UtcTime> first_event_time;
    std::optional<core::UtcTime> last_event_time;
    std::optional<std::string> account_currency;
    std::vector<std::string> data_quality;

    bool operator==(const PerformanceSummary&) const = default;
};

struct PerformanceSegment {
    std::string segment_id;  //!< field name, ":", group text
    std::string dimension;   //!< as asked for
    std::string value;       //!< the group text
    PerformanceSummary summary;

    bool operator==(const PerformanceSegment&) const = default;
};

//! The grouping dimensions, label to history-row field, in display order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> SEGMENT_FIELDS = {{
    {"Symbol", "symbol"},
    {"Market", "market"},
    {"Exchange", "exchange"},
    {"Product", "product"},
    {"Side", "side"},
    {"Close Reason", "close_reason"},
    {"Record Type", "record_type"},
}};

//! The group of rows whose grouping field is empty.
inline constexpr std::string_view SEGMENT_NOT_RECORDED = "Not recorded";

struct HistoryFilter {
    std::optional<core::UtcTime> date_from;  //!< inclusive
    std::optional<core::UtcTime> date_to;    //!< inclusive
    //! Given (even empty): only rows whose trade id or parent trade id is in it.
    std::optional<std::vector<std::string>> session_trade_ids;
};

//! Unique record ids (first row kept, input order), then the date bounds on
//! `event_at` (a row without one is dropped once a bound is given), then the
//! session trade ids.
[[nodiscard]] std::vector<trading::UniversalHistoryProjection> filter_history(
    const std::vector<trading::UniversalHistoryProjection>& rows, const HistoryFilter& filter = {});
//! The rows filter_history keeps, as pointers into `rows`, without copying them.
[[nodiscard]] std::vector<const trading::UniversalHistoryProjection*> filter_history_refs(
    const std::vector<trading::UniversalHistoryProjection>& rows, const HistoryFilter& filter = {});

[[nodiscard]] PerformanceSummary summarize_performance(const std::vector<trading::UniversalHistoryProjection>& rows,
                                                       const HistoryFilter& filter = {});
//! The same over rows held elsewhere.
[[nodiscard]] PerformanceSummary summarize_performance_refs(
    std::span<const trading::UniversalHistoryProjection* const> rows, const HistoryFilter& filter = {});

//! The summary of rows handed over one by one: the same as
//! summarize_performance of those rows in that order, without removing
//! repeated record ids. Groups of many rows are summarised in one pass, and a
//! summary asked for after a few more rows costs what those rows changed, so
//! that a view over a long history can follow it row by row. The rows handed
//! over must outlive it (it keeps their position ids).
class PerformanceAccumulator {
public:
    void add(const trading::UniversalHistoryProjection& row);
    [[nodiscard]] PerformanceSummary summary() const;

private:
    // The optional cost fields, summed while every close has them.
    static constexpr std::size_t COST_FIELDS = 6;

    enum class Outcome : unsigned char { NONE, WIN, LOSS, BREAKEVEN };

    // The closes of one position among the rows: its final close (when it
    // has one among them) and its partial closes; and what the trade totals
    // below hold of it.
    struct TradeResult {
        bool completed = false;
        bool every_net = true;
        bool changed = false;
        core::Decimal net;
        core::Decimal gross;
        Outcome counted = Outcome::NONE;
        core::Decimal counted_net;
        core::Decimal counted_gross;
    };

    //! Brings the trade totals up to the trades changed since the last summary.
    void count_changed_trades() const;

    PerformanceSummary counts_;
    std::vector<std::string> currencies_;  //!< upper-cased, first-seen order
    bool every_net_ = true;
    bool every_gross_ = true;
    core::Decimal net_sum_;
    std::unordered_map<std::string_view, std::size_t> trade_index_;  //!< position id to its place in trades_
    mutable std::vector<TradeResult> trades_;
    mutable std::vector<std::size_t> changed_;  //!< trades changed since the last summary
    std::array<std::optional<core::Decimal>, COST_FIELDS> costs_{core::Decimal(), core::Decimal(), core::Decimal(),
                                                                 core::Decimal(), core::Decimal(), core::Decimal()};
    // Over the trades, as of the last summary: each judged by its whole result.
    mutable core::Decimal gross_profit_;
    mutable core::Decimal gross_loss_;
    mutable core::Decimal win_sum_;
    mutable core::Decimal loss_sum_;
    mutable std::size_t wins_ = 0;
    mutable std::size_t losses_ = 0;
    mutable std::size_t breakevens_ = 0;
    mutable std::optional<core::Decimal> largest_win_;
    mutable std::optional<core::Decimal> largest_loss_;
};

//! One segment per group of the dimension's field (a label of SEGMENT_FIELDS
//! or a field name), groups ordered by case-folded text with ties in
//! first-seen order. JournalValueError "Unsupported performance dimension: "
//! followed by the dimension for anything else.
[[nodiscard]] std::vector<PerformanceSegment> segment_performance(
    const std::vector<trading::UniversalHistoryProjection>& rows, std::string_view dimension);
//! The same over rows held elsewhere.
[[nodiscard]] std::vector<PerformanceSegment> segment_performance_refs(
    std::span<const trading::UniversalHistoryProjection* const> rows, std::string_view dimension);
//! The segments of every dimension in turn, over the same rows: as many
//! segment_performance calls, with the repeated record ids removed once.
[[nodiscard]] std::vector<PerformanceSegment> segment_performance(
    const std::vector<trading::UniversalHistoryProjection>& rows, std::span<const std::string> dimensions);

//! The summary and the segments of one set of rows.
struct PerformanceBreakdown {
    PerformanceSummary summary;
    std::vector<PerformanceSegment> segments;

    bool operator==(const PerformanceBreakdown&) const = default;
};

//! summarize_performance(rows) and segment_performance(rows, dimensions) at
//! once: repeated record ids are removed once and each row joins the summary
//! and its group of every dimension in a single pass.
[[nodiscard]] PerformanceBreakdown performance_breakdown(const std::vector<trading::UniversalHistoryProjection>& rows,
                                                         std::span<const std::string> dimensions);

//! Text folded for caseless ordering: ASCII and the common Latin, Greek and
//! Cyrillic letters to their folded form ("ß" to "ss", final sigma to sigma);
//! other characters unchanged.
[[nodiscard]] std::string case_fold(std::string_view text);

// ---- texts of the details dialog ----

//! "All canonical history" without bounds; otherwise start " to " end, a
//! missing start reading "Beginning" and a missing end "Latest", bounds in ISO
//! form with "T", seconds, a fraction only when non-zero and "+00:00".
[[nodiscard]] std::string metric_date_range_text(const std::optional<core::UtcTime>& date_from,
                                                 const std::optional<core::UtcTime>& date_to);

//! The eleven (label, value) rows of the details dialog, in order.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> metric_detail_rows(
    std::string_view metric_key, std::string_view value_text, const std::optional<core::UtcTime>& date_from = {},
    const std::optional<core::UtcTime>& date_to = {}, const std::optional<std::string>& account_currency = {},
    const std::vector<std::string>& data_quality = {});

}  // namespace tav::journal
