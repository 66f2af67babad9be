// journal/TradeReview.hpp
//
// What the trade review workspace shows of saved OVJ entries, free of any
// toolkit: the value formats, the display date and time in the replay time
// zone, the search text, the option filters and the saved workspace state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "journal/OVJJournalEntry.hpp"

namespace tav::journal {

inline constexpr std::string_view REVIEW_EMPTY_VALUE = "-";
inline constexpr std::string_view REVIEW_UNASSIGNED = "Unassigned";
inline constexpr std::string_view REVIEW_NO_SCREENSHOT = "No Screenshot";

inline constexpr std::array<std::string_view, 3> REVIEW_DIRECTION_OPTIONS{"All", "Buy", "Sell"};
inline constexpr std::array<std::string_view, 4> REVIEW_RESULT_OPTIONS{"All Results", "Winning Trades",
                                                                       "Losing Trades", "Partial Realized"};
inline constexpr std::string_view REVIEW_ALL_STRATEGIES = "All Strategies";

struct ReviewScreenshotSlot {
    std::string_view key;
    std::string OVJJournalEntry::*field;
    std::string_view title;
};

//! The four previews in grid order (first row left, right; second row left, right).
inline const std::array<ReviewScreenshotSlot, 4> REVIEW_SCREENSHOTS{{
    {"htf_screenshot", &OVJJournalEntry::htf_screenshot, "HTF Screenshot"},
    {"mtf_screenshot", &OVJJournalEntry::mtf_screenshot, "MTF Screenshot"},
    {"entry_tf_screenshot", &OVJJournalEntry::entry_tf_screenshot, "Entry Screenshot"},
    {"result_screenshot", &OVJJournalEntry::result_screenshot, "Result Screenshot"},
}};

//! Fixed with 5 decimals; "-" when absent.
[[nodiscard]] std::string review_price_text(const std::optional<double>& value);
//! Thousands separated by "," with 2 decimals, no currency sign; "-" when absent.
[[nodiscard]] std::string review_money_text(const std::optional<double>& value);
//! `trading::r_multiple_text` ("-1.04R" for -1.035); "-" when absent.
[[nodiscard]] std::string review_r_text(const std::optional<double>& value);
//! True for the entry of a position still open after partial closes (a draft
//! with a partial amount), or one with a partial amount and no result: its
//! result is the partial amount, and it has no R. A completed entry's result
//! is its whole trade's, the partial closes included, and its partial amount
//! is shown beside it.
[[nodiscard]] bool review_result_is_partial(const OVJJournalEntry& entry);
//! "Partial " and the partial amount for a partial result, else the result money.
[[nodiscard]] std::string review_result_text(const OVJJournalEntry& entry);
//! The order number, or "Unassigned".
[[nodiscard]] std::string review_order_text(const OVJJournalEntry& entry);

struct ReviewDisplayTime {
    std::string date;
    std::string time;
    friend bool operator==(const ReviewDisplayTime&, const ReviewDisplayTime&) = default;
};

//! The save time (`created_at`, else entry date and time) in `replay_timezone`
//! as YYYY-MM-DD and HH:MM:SS; the stored date and time ("-" when empty)
//! when it cannot be read.
[[nodiscard]] ReviewDisplayTime review_display_time(const OVJJournalEntry& entry, std::string_view replay_timezone);

//! Symbol, strategy, mistake and remarks joined by single blanks.
[[nodiscard]] std::string review_search_text(const OVJJournalEntry& entry);

struct ReviewFilters {
    std::string direction = std::string(REVIEW_DIRECTION_OPTIONS[0]);
    std::string result = std::string(REVIEW_RESULT_OPTIONS[0]);
    std::string strategy = std::string(REVIEW_ALL_STRATEGIES);
};

//! The direction, result and strategy tests of the filter options.
[[nodiscard]] bool passes_review_filters(const OVJJournalEntry& entry, const ReviewFilters& filters);

//! "All Strategies", then the distinct non-empty strategies in byte order.
[[nodiscard]] std::vector<std::string> review_strategy_options(const std::vector<OVJJournalEntry>& entries);

//! The `review` part of a saved simulation.
struct TradeReviewState {
    bool visible = false;
    std::string search;
    std::string direction = std::string(REVIEW_DIRECTION_OPTIONS[0]);
    std::string result = std::string(REVIEW_RESULT_OPTIONS[0]);
    std::string strategy = std::string(REVIEW_ALL_STRATEGIES);
    std::optional<std::int64_t> selected_entry;
    std::optional<std::array<int, 4>> geometry;

    [[nodiscard]] core::Json to_json() const;
};

//! The restorable parts of a stored state; nothing for a value that is no
//! object. Option texts that are not text and a geometry that is not a list
//! of four values are left out; a geometry value that is not a number is a
//! JournalValueError.
struct RestoredReviewState {
    std::string search;
    std::optional<std::string> direction;
    std::optional<std::string> result;
    std::optional<std::string> strategy;
    std::optional<std::int64_t> selected_entry;
    std::optional<std::array<int, 4>> geometry;
    bool visible = true;
};
[[nodiscard]] std::optional<RestoredReviewState> parse_review_state(const core::Json& value);

}  // namespace tav::journal
