// journal/ui/TerminalHistoryFilter.hpp
//
// The History tab's rules that need no widget: the filter values and the
// filtering chain, the close-reason, position-id, record-type and duration
// texts, the active-filter count and the filter button's texts. The tab
// (TerminalHistoryTab.hpp) reads its controls into a `TerminalHistoryFilter`
// and shows what these functions give.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/UtcTime.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"

namespace tav::journal {

inline constexpr std::string_view PERIOD_CURRENT_SESSION = "Current Replay Session";
inline constexpr std::string_view PERIOD_TODAY = "Today";
inline constexpr std::string_view PERIOD_THIS_WEEK = "This Week";
inline constexpr std::string_view PERIOD_THIS_MONTH = "This Month";
inline constexpr std::string_view FILTER_ALL = "All";
inline constexpr std::string_view RECORDS_ALL = "All Records";

//! The texts of the eight filter controls and the search field.
struct TerminalHistoryFilter {
    std::string period = std::string(PERIOD_CURRENT_SESSION);
    std::string market = std::string(FILTER_ALL);
    std::string symbol;
    std::string side = std::string(FILTER_ALL);
    std::string result = std::string(FILTER_ALL);
    std::string status = std::string(FILTER_ALL);
    std::string close_reason = std::string(FILTER_ALL);
    std::string records = std::string(RECORDS_ALL);
    std::string search;
};

//! "TP", "SL", "Manual", ... for the known reasons, "Unavailable" for an
//! empty or unknown one, else the words of the reason capitalised.
[[nodiscard]] std::string history_close_reason_text(std::string_view raw_reason);
//! The parent trade id, else the trade id, trimmed; empty for an internal
//! identity (24 or more hexadecimal digits once hyphens are removed).
[[nodiscard]] std::string history_visible_position_id(const trading::UniversalHistoryProjection& row);
//! "Position Close", "Partial Close", "Pending Order".
[[nodiscard]] std::string history_record_type_text(std::string_view record_type);
//! HH:MM:SS (hours not wrapped, whole seconds truncated), "00:00:00" for a
//! negative span, "—" without both ends.
[[nodiscard]] std::string history_duration_cell_text(const std::optional<core::UtcTime>& start,
                                                     const std::optional<core::UtcTime>& end);
//! "Win", "Loss", "Break-even"; without net P/L the status (or "—").
[[nodiscard]] std::string history_result_text(const trading::UniversalHistoryProjection& row);
//! The close time, else the event time.
[[nodiscard]] std::optional<core::UtcTime> history_close_instant(const trading::UniversalHistoryProjection& row);

//! The tests of `filter` for one row at a time, with what they need worked
//! out once. `reference` is the latest event time of all the history's rows
//! (the Period's reference); `session_trade_ids` the replay session's trade
//! ids (may be null for none) and must outlive the tests.
class TerminalHistoryRowFilter {
public:
    TerminalHistoryRowFilter(const TerminalHistoryFilter& filter, std::optional<core::UtcTime> reference,
                             const std::unordered_set<std::string>* session_trade_ids);

    [[nodiscard]] bool passes(const trading::UniversalHistoryProjection& row) const;
    //! What the Period's window depends on besides the filter: the day of
    //! the reference for "Today", the first day of its week or month for
    //! "This Week" and "This Month", nothing else. A new reference with
    //! another window key lets other rows pass.
    [[nodiscard]] static std::optional<std::int64_t> window_key(const TerminalHistoryFilter& filter,
                                                                std::optional<core::UtcTime> reference);
    //! Whether the Period keeps the session's rows (and so depends on its ids).
    [[nodiscard]] bool keeps_session() const noexcept { return session_ != nullptr; }

private:
    std::string symbol_;  //!< folded; empty: any
    std::optional<std::string> market_;  //!< folded
    std::string_view record_type_;
    std::optional<std::string> side_;
    std::optional<std::string_view> result_;
    std::optional<std::string> status_;
    std::optional<std::string> close_reason_;
    enum class Period { ANY, NONE, DAY, WINDOW, SESSION } period_ = Period::ANY;
    std::chrono::sys_days day_{};
    core::UtcTime from_{};
    core::UtcTime to_{};
    const std::unordered_set<std::string>* session_ = nullptr;
    std::string search_;  //!< lower-cased; empty: any
};

//! The rows passing `filter`, in their order; `rows` are already unique.
//! The period's reference is the latest event time of all `rows`.
[[nodiscard]] std::vector<const trading::UniversalHistoryProjection*> filter_terminal_history(
    const std::vector<trading::UniversalHistoryProjection>& rows, const TerminalHistoryFilter& filter,
    const std::vector<std::string>& session_trade_ids);

//! The number of advanced filters away from their neutral value (search not counted).
[[nodiscard]] std::size_t history_active_filter_count(const TerminalHistoryFilter& filter);
//! "Filters ▼", "Filters (2) ▲".
[[nodiscard]] std::string history_filter_button_text(std::size_t active_count, bool expanded);
//! "Show advanced history filters", "Hide advanced history filters; 2 active".
[[nodiscard]] std::string history_filter_button_accessible_name(std::size_t active_count, bool expanded);

//! The mean holding time of the completed rows among `rows` as HH:MM:SS;
//! "Unavailable" when no row has both ends with the close not before the open.
[[nodiscard]] std::string history_average_hold_text(const std::vector<const trading::UniversalHistoryProjection*>& rows);

}  // namespace tav::journal
