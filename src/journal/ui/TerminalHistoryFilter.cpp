// journal/ui/TerminalHistoryFilter.cpp
#include "journal/ui/TerminalHistoryFilter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <limits>
#include <unordered_set>
#include <utility>

#include "journal/AccountAnalytics.hpp"

namespace tav::journal {
namespace {

using trading::UniversalHistoryProjection;

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

//! Every run of letters capitalised, the rest of the run in lower case.
std::string title_words(std::string_view text) {
    std::string out(text);
    bool in_word = false;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) != 0) {
            c = static_cast<char>(in_word ? std::tolower(u) : std::toupper(u));
            in_word = true;
        } else {
            in_word = false;
        }
    }
    return out;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> CLOSE_REASONS = {{
    {"TAKE_PROFIT", "TP"},
    {"TP", "TP"},
    {"STOP_LOSS", "SL"},
    {"SL", "SL"},
    {"MANUAL", "Manual"},
    {"MANUAL_CLOSE", "Manual"},
    {"PARTIAL_CLOSE", "Partial"},
    {"STOP_OUT", "Stop Out"},
    {"END_OF_REPLAY", "End of Replay"},
    {"CANCELLED", "Cancelled"},
    {"REJECTED", "Rejected"},
    {"EXPIRED", "Expired"},
    {"TRIGGERED", "Triggered"},
    {"UNKNOWN", "Unavailable"},
}};

bool is_internal_identity(std::string_view text) {
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == '-') {
            continue;
        }
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
        ++digits;
    }
    return digits >= 24;
}

bool in_session(const UniversalHistoryProjection& row, const std::unordered_set<std::string>& ids) {
    return (row.trade_id && ids.contains(*row.trade_id)) ||
           (row.parent_trade_id && ids.contains(*row.parent_trade_id));
}

bool within(const std::optional<core::UtcTime>& instant, core::UtcTime from, core::UtcTime to) {
    return instant && *instant >= from && *instant <= to;
}

}  // namespace

std::string history_close_reason_text(std::string_view raw_reason) {
    const std::string raw = trimmed(raw_reason);
    if (raw.empty()) {
        return "Unavailable";
    }
    std::string canonical = upper(raw);
    std::ranges::replace(canonical, '-', '_');
    std::ranges::replace(canonical, ' ', '_');
    for (const auto& [reason, text] : CLOSE_REASONS) {
        if (canonical == reason) {
            return std::string(text);
        }
    }
    std::string words = raw;
    std::ranges::replace(words, '_', ' ');
    return title_words(words);
}

std::string history_visible_position_id(const UniversalHistoryProjection& row) {
    const std::string id = trimmed(row.parent_trade_id && !trimmed(*row.parent_trade_id).empty()
                                       ? *row.parent_trade_id
                                       : row.trade_id.value_or(std::string()));
    if (id.empty() || is_internal_identity(id)) {
        return {};
    }
    return id;
}

std::string history_record_type_text(std::string_view record_type) {
    std::string words(record_type);
    std::ranges::replace(words, '_', ' ');
    return title_words(words);
}

std::string history_duration_cell_text(const std::optional<core::UtcTime>& start,
                                       const std::optional<core::UtcTime>& end) {
    if (!start || !end) {
        return "—";
    }
    const long long seconds =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(*end - *start).count());
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return buffer;
}

std::string history_result_text(const UniversalHistoryProjection& row) {
    if (!row.net_pl) {
        return row.status.empty() ? std::string("—") : row.status;
    }
    const int sign = row.net_pl->sign();
    return sign > 0 ? "Win" : (sign < 0 ? "Loss" : "Break-even");
}

std::optional<core::UtcTime> history_close_instant(const UniversalHistoryProjection& row) {
    return row.closed_at ? row.closed_at : row.event_at;
}

namespace {

std::string_view wanted_record_type(std::string_view records) {
    if (records == "Completed") return trading::HISTORY_RECORD_POSITION_CLOSE;
    if (records == "Partial Closes") return trading::HISTORY_RECORD_PARTIAL_CLOSE;
    if (records == "Pending Events") return trading::HISTORY_RECORD_PENDING_ORDER;
    return {};
}

// The first day of the Period's window ending at the reference.
std::chrono::sys_days window_start(std::string_view period, core::UtcTime reference) {
    using std::chrono::days;
    const std::chrono::sys_days day = std::chrono::floor<days>(reference);
    if (period == PERIOD_THIS_WEEK) {
        const unsigned since_monday = (std::chrono::weekday(day).c_encoding() + 6U) % 7U;
        return day - days(since_monday);
    }
    if (period == PERIOD_THIS_MONTH) {
        const std::chrono::year_month_day date(day);
        return std::chrono::sys_days(date.year() / date.month() / std::chrono::day(1));
    }
    return day;
}

}  // namespace

TerminalHistoryRowFilter::TerminalHistoryRowFilter(const TerminalHistoryFilter& filter,
                                                   std::optional<core::UtcTime> reference,
                                                   const std::unordered_set<std::string>* session_trade_ids) {
    if (const std::string symbol = trimmed(filter.symbol); !symbol.empty()) symbol_ = case_fold(symbol);
    if (filter.market != FILTER_ALL) market_ = case_fold(filter.market);
    if (filter.records != RECORDS_ALL) record_type_ = wanted_record_type(filter.records);
    if (filter.side != FILTER_ALL) side_ = filter.side;
    if (filter.result != FILTER_ALL) {
        result_ = filter.result == "Winners" ? "Win" : filter.result == "Losers" ? "Loss" : "Break-even";
    }
    if (filter.status != FILTER_ALL) status_ = filter.status;
    if (filter.close_reason != FILTER_ALL) close_reason_ = filter.close_reason;
    if (filter.period == PERIOD_TODAY) {
        period_ = reference ? Period::DAY : Period::NONE;
        if (reference) day_ = std::chrono::floor<std::chrono::days>(*reference);
    } else if ((filter.period == PERIOD_THIS_WEEK || filter.period == PERIOD_THIS_MONTH) && reference) {
        period_ = Period::WINDOW;
        from_ = std::chrono::time_point_cast<core::Microseconds>(window_start(filter.period, *reference));
        to_ = *reference;
    } else if (filter.period == PERIOD_CURRENT_SESSION && session_trade_ids != nullptr &&
               !session_trade_ids->empty()) {
        period_ = Period::SESSION;
        session_ = session_trade_ids;
    }
    search_ = lower(trimmed(filter.search));
}

std::optional<std::int64_t> TerminalHistoryRowFilter::window_key(const TerminalHistoryFilter& filter,
                                                                 std::optional<core::UtcTime> reference) {
    if (filter.period != PERIOD_TODAY && filter.period != PERIOD_THIS_WEEK && filter.period != PERIOD_THIS_MONTH) {
        return std::nullopt;
    }
    // Without a reference "Today" keeps nothing and the others everything.
    if (!reference) return std::numeric_limits<std::int64_t>::min();
    return window_start(filter.period, *reference).time_since_epoch().count();
}

bool TerminalHistoryRowFilter::passes(const UniversalHistoryProjection& row) const {
    if (!symbol_.empty() && case_fold(row.symbol) != symbol_) return false;
    if (market_ && case_fold(row.market) != *market_) return false;
    if (!record_type_.empty() && row.record_type != record_type_) return false;
    if (side_ && upper(row.side) != *side_) return false;
    if (result_ && (!row.net_pl || history_result_text(row) != *result_)) return false;
    if (status_ && row.status != *status_) return false;
    if (close_reason_ && history_close_reason_text(row.close_reason) != *close_reason_) return false;
    switch (period_) {
        case Period::NONE:
            return false;
        case Period::DAY:
            if (!row.event_at || std::chrono::floor<std::chrono::days>(*row.event_at) != day_) return false;
            break;
        case Period::WINDOW:
            if (!within(row.event_at, from_, to_)) return false;
            break;
        case Period::SESSION:
            if (!in_session(row, *session_)) return false;
            break;
        case Period::ANY:
            break;
    }
    if (!search_.empty()) {
        for (const std::string& text :
             {lower(row.symbol), lower(row.order_number), lower(history_visible_position_id(row)), lower(row.market)}) {
            if (text.find(search_) != std::string::npos) return true;
        }
        return false;
    }
    return true;
}

std::vector<const UniversalHistoryProjection*> filter_terminal_history(
    const std::vector<UniversalHistoryProjection>& rows, const TerminalHistoryFilter& filter,
    const std::vector<std::string>& session_trade_ids) {
    std::optional<core::UtcTime> reference;
    for (const auto& row : rows) {
        if (row.event_at && (!reference || *row.event_at > *reference)) reference = row.event_at;
    }
    const std::unordered_set<std::string> ids(session_trade_ids.begin(), session_trade_ids.end());
    const TerminalHistoryRowFilter tests(filter, reference, &ids);
    std::vector<const UniversalHistoryProjection*> kept;
    kept.reserve(rows.size());
    for (const auto& row : rows) {
        if (tests.passes(row)) kept.push_back(&row);
    }
    return kept;
}

std::size_t history_active_filter_count(const TerminalHistoryFilter& filter) {
    std::size_t count = 0;
    count += filter.records != RECORDS_ALL ? 1 : 0;
    count += filter.market != FILTER_ALL ? 1 : 0;
    count += !trimmed(filter.symbol).empty() ? 1 : 0;
    count += filter.side != FILTER_ALL ? 1 : 0;
    count += filter.result != FILTER_ALL ? 1 : 0;
    count += filter.status != FILTER_ALL ? 1 : 0;
    count += filter.close_reason != FILTER_ALL ? 1 : 0;
    count += (filter.period != FILTER_ALL && filter.period != PERIOD_CURRENT_SESSION) ? 1 : 0;
    return count;
}

std::string history_filter_button_text(std::size_t active_count, bool expanded) {
    const char* arrow = expanded ? "▲" : "▼";
    if (active_count > 0) {
        return "Filters (" + std::to_string(active_count) + ") " + arrow;
    }
    return std::string("Filters ") + arrow;
}

std::string history_filter_button_accessible_name(std::size_t active_count, bool expanded) {
    std::string text = expanded ? "Hide advanced history filters" : "Show advanced history filters";
    if (active_count > 0) {
        text += "; " + std::to_string(active_count) + " active";
    }
    return text;
}

std::string history_average_hold_text(const std::vector<const UniversalHistoryProjection*>& rows) {
    long long total_microseconds = 0;
    long long count = 0;
    for (const auto* row : rows) {
        if (row->record_type != trading::HISTORY_RECORD_POSITION_CLOSE || !row->opened_at) {
            continue;
        }
        const auto close = history_close_instant(*row);
        if (!close || *close < *row->opened_at) {
            continue;
        }
        total_microseconds += (*close - *row->opened_at).count();
        ++count;
    }
    if (count == 0) {
        return "Unavailable";
    }
    const core::UtcTime start{};
    const auto mean = core::Microseconds(total_microseconds / count);
    return history_duration_cell_text(start, start + mean);
}

}  // namespace tav::journal
