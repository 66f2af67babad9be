// journal/ui/TerminalHistoryFilter.cpp
#include "journal/ui/TerminalHistoryFilter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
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

std::vector<const UniversalHistoryProjection*> filter_terminal_history(
    const std::vector<UniversalHistoryProjection>& rows, const TerminalHistoryFilter& filter,
    const std::vector<std::string>& session_trade_ids) {
    std::vector<const UniversalHistoryProjection*> kept;
    kept.reserve(rows.size());
    for (const auto& row : rows) {
        kept.push_back(&row);
    }
    const auto keep_if = [&kept](auto&& predicate) { std::erase_if(kept, [&](const auto* row) { return !predicate(*row); }); };

    if (const std::string symbol = trimmed(filter.symbol); !symbol.empty()) {
        const std::string folded = case_fold(symbol);
        keep_if([&](const UniversalHistoryProjection& row) { return case_fold(row.symbol) == folded; });
    }
    if (filter.market != FILTER_ALL) {
        const std::string folded = case_fold(filter.market);
        keep_if([&](const UniversalHistoryProjection& row) { return case_fold(row.market) == folded; });
    }
    if (filter.records != RECORDS_ALL) {
        std::string_view type;
        if (filter.records == "Completed") {
            type = trading::HISTORY_RECORD_POSITION_CLOSE;
        } else if (filter.records == "Partial Closes") {
            type = trading::HISTORY_RECORD_PARTIAL_CLOSE;
        } else if (filter.records == "Pending Events") {
            type = trading::HISTORY_RECORD_PENDING_ORDER;
        }
        if (!type.empty()) {
            keep_if([&](const UniversalHistoryProjection& row) { return row.record_type == type; });
        }
    }
    if (filter.side != FILTER_ALL) {
        keep_if([&](const UniversalHistoryProjection& row) { return upper(row.side) == filter.side; });
    }
    if (filter.result != FILTER_ALL) {
        const std::string_view wanted = filter.result == "Winners"  ? "Win"
                                        : filter.result == "Losers" ? "Loss"
                                                                    : "Break-even";
        keep_if([&](const UniversalHistoryProjection& row) { return row.net_pl && history_result_text(row) == wanted; });
    }
    if (filter.status != FILTER_ALL) {
        keep_if([&](const UniversalHistoryProjection& row) { return row.status == filter.status; });
    }
    if (filter.close_reason != FILTER_ALL) {
        keep_if([&](const UniversalHistoryProjection& row) {
            return history_close_reason_text(row.close_reason) == filter.close_reason;
        });
    }

    std::optional<core::UtcTime> reference;
    for (const auto& row : rows) {
        if (row.event_at && (!reference || *row.event_at > *reference)) {
            reference = row.event_at;
        }
    }
    using std::chrono::days;
    if (filter.period == PERIOD_TODAY) {
        if (!reference) {
            kept.clear();
        } else {
            const auto day = std::chrono::floor<days>(*reference);
            keep_if([&](const UniversalHistoryProjection& row) {
                return row.event_at && std::chrono::floor<days>(*row.event_at) == day;
            });
        }
    } else if ((filter.period == PERIOD_THIS_WEEK || filter.period == PERIOD_THIS_MONTH) && reference) {
        const std::chrono::sys_days day = std::chrono::floor<days>(*reference);
        std::chrono::sys_days start = day;
        if (filter.period == PERIOD_THIS_WEEK) {
            const unsigned since_monday = (std::chrono::weekday(day).c_encoding() + 6U) % 7U;
            start = day - days(since_monday);
        } else {
            const std::chrono::year_month_day date(day);
            start = std::chrono::sys_days(date.year() / date.month() / std::chrono::day(1));
        }
        const core::UtcTime from = std::chrono::time_point_cast<core::Microseconds>(start);
        keep_if([&](const UniversalHistoryProjection& row) { return within(row.event_at, from, *reference); });
    } else if (filter.period == PERIOD_CURRENT_SESSION && !session_trade_ids.empty()) {
        const std::unordered_set<std::string> ids(session_trade_ids.begin(), session_trade_ids.end());
        keep_if([&](const UniversalHistoryProjection& row) { return in_session(row, ids); });
    }

    if (const std::string search = lower(trimmed(filter.search)); !search.empty()) {
        keep_if([&](const UniversalHistoryProjection& row) {
            for (const std::string& text :
                 {lower(row.symbol), lower(row.order_number), lower(history_visible_position_id(row)), lower(row.market)}) {
                if (text.find(search) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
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
