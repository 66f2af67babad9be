// journal/UniversalReport.cpp
#include "journal/UniversalReport.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Sha256.hpp"

namespace tav::journal {

using trading::UniversalHistoryProjection;

namespace {

constexpr std::string_view UNKNOWN_MARKET = "Unknown";

// A time given with a zone, or nullopt when the value is nothing. Naive
// times and values that are not times are refused with `field`'s message.
std::optional<storage::OffsetDateTime> aware_time(const storage::TimeValue& value, std::string_view field) {
    if (value.is_none()) {
        return std::nullopt;
    }
    if (const auto* utc = value.get_if<core::UtcTime>()) {
        return storage::OffsetDateTime{core::LocalTime{utc->time_since_epoch()}, std::chrono::seconds{0}};
    }
    if (const auto* ns = value.get_if<core::UtcTimeNs>()) {
        return storage::OffsetDateTime{core::LocalTime{core::to_utc_time(*ns).time_since_epoch()},
                                       std::chrono::seconds{0}};
    }
    if (const auto* offset = value.get_if<storage::OffsetDateTime>()) {
        return *offset;
    }
    throw core::ValueError(std::string(field) + " must be timezone-aware");
}

core::UtcTime to_utc(const storage::OffsetDateTime& time) {
    return core::UtcTime{time.local.time_since_epoch() - time.utc_offset};
}

const std::string& row_field(const UniversalHistoryProjection& row, std::string_view field) {
    if (field == "symbol") return row.symbol;
    if (field == "market") return row.market;
    if (field == "exchange") return row.exchange;
    if (field == "product") return row.product;
    if (field == "side") return row.side;
    if (field == "close_reason") return row.close_reason;
    return row.record_type;
}

std::string_view universal_report_segment_field(std::string_view dimension) {
    for (const auto& [label, field] : SEGMENT_FIELDS) {
        if (label == dimension || field == dimension) {
            return field;
        }
    }
    throw core::ValueError("Unsupported performance dimension: " + std::string(dimension));
}

// Segments of rows that mix account currencies: one per (label, currency),
// each row joining its group's summary in one pass. A record id repeated
// within a group counts once, as in summarize_performance.
void append_currency_segments(std::vector<PerformanceSegment>& out, const std::vector<UniversalHistoryProjection>& rows,
                              const std::string& dimension) {
    const std::string_view field = universal_report_segment_field(dimension);
    struct Group {
        PerformanceAccumulator summary;
        std::unordered_set<std::string_view> record_ids;
    };
    std::map<std::pair<std::string_view, std::string_view>, Group> groups;
    for (const UniversalHistoryProjection& row : rows) {
        const std::string& label = row_field(row, field);
        Group& group = groups[{label.empty() ? SEGMENT_NOT_RECORDED : std::string_view(label),
                               row.account_currency.empty() ? SEGMENT_NOT_RECORDED
                                                            : std::string_view(row.account_currency)}];
        if (group.record_ids.insert(row.record_id).second) group.summary.add(row);
    }
    for (const auto& [key, group] : groups) {
        const std::string label(key.first);
        const std::string currency(key.second);
        PerformanceSegment segment;
        segment.segment_id = std::string(field) + ":" + label + ":currency:" + currency;
        segment.dimension = dimension;
        segment.value = label + " [" + currency + "]";
        segment.summary = group.summary.summary();
        out.push_back(std::move(segment));
    }
}

}  // namespace

std::vector<std::string> default_segment_dimensions() {
    std::vector<std::string> out;
    for (const auto& [label, field] : SEGMENT_FIELDS) {
        out.emplace_back(label);
    }
    return out;
}

namespace {

// The first eight bytes of `text` as a big-endian number, zero-padded: two
// texts whose prefixes differ order like the prefixes.
std::uint64_t text_prefix(std::string_view text) noexcept {
    std::uint64_t out = 0;
    const std::size_t length = std::min<std::size_t>(text.size(), 8);
    for (std::size_t i = 0; i < 8; ++i) {
        out = (out << 8) | (i < length ? static_cast<unsigned char>(text[i]) : 0U);
    }
    return out;
}

// Event time ascending, rows without one last, then record id; equal keys
// keep their input order. The event time's ISO text orders like the instant
// itself (every history time is a UTC instant of four-digit years), so the
// instants are compared. Rows are large and scattered: the keys are gathered
// into one compact array first and the rows are read again only where the
// time and the first eight bytes of the id are equal.
void sort_in_report_order(std::vector<const UniversalHistoryProjection*>& rows) {
    struct Key {
        bool untimed;
        core::UtcTime::rep time;
        std::uint64_t id_prefix;
        std::uint32_t position;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const UniversalHistoryProjection& row = *rows[i];
        keys.push_back(Key{!row.event_at.has_value(), row.event_at ? row.event_at->time_since_epoch().count() : 0,
                           text_prefix(row.record_id), static_cast<std::uint32_t>(i)});
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.untimed != b.untimed) return b.untimed;
        if (a.time != b.time) return a.time < b.time;
        if (a.id_prefix != b.id_prefix) return a.id_prefix < b.id_prefix;
        const int order = rows[a.position]->record_id.compare(rows[b.position]->record_id);
        if (order != 0) return order < 0;
        return a.position < b.position;  // the input order, as a stable sort keeps it
    });
    std::vector<const UniversalHistoryProjection*> sorted;
    sorted.reserve(rows.size());
    for (const Key& key : keys) sorted.push_back(rows[key.position]);
    rows = std::move(sorted);
}

// The positions in `rows` of the rows the scope selects, in report order. A
// record id the scope names twice with its order preserved gives its row twice.
std::vector<std::size_t> selected_positions(const std::vector<UniversalHistoryProjection>& rows,
                                            const ReportScope& scope) {
    HistoryFilter filter;
    filter.date_from = scope.date_from;
    filter.date_to = scope.date_to;
    if (!scope.session_trade_ids.empty()) {
        filter.session_trade_ids = scope.session_trade_ids;
    }
    // Rows are large: select and order pointers to them.
    std::vector<const UniversalHistoryProjection*> kept = filter_history_refs(rows, filter);
    if (scope.record_ids) {
        const std::vector<std::string>& ids = *scope.record_ids;
        if (scope.preserve_record_order) {
            std::unordered_map<std::string_view, const UniversalHistoryProjection*> by_id;
            by_id.reserve(kept.size());
            for (const UniversalHistoryProjection* row : kept) {
                by_id.emplace(row->record_id, row);
            }
            std::vector<const UniversalHistoryProjection*> ordered;
            ordered.reserve(ids.size());
            for (const std::string& id : ids) {
                if (const auto found = by_id.find(id); found != by_id.end()) {
                    ordered.push_back(found->second);
                }
            }
            kept = std::move(ordered);
        } else {
            const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
            std::erase_if(kept,
                          [&](const UniversalHistoryProjection* row) { return !wanted.contains(row->record_id); });
        }
    }
    if (!scope.preserve_record_order || !scope.record_ids) {
        sort_in_report_order(kept);
    }
    std::vector<std::size_t> positions;
    positions.reserve(kept.size());
    for (const UniversalHistoryProjection* row : kept) positions.push_back(static_cast<std::size_t>(row - rows.data()));
    return positions;
}

std::vector<UniversalHistoryProjection> rows_at(const std::vector<UniversalHistoryProjection>& rows,
                                                const std::vector<std::size_t>& positions) {
    std::vector<UniversalHistoryProjection> out;
    out.reserve(positions.size());
    for (const std::size_t p : positions) out.push_back(rows[p]);
    return out;
}

// Keeps the selected rows, in report order, without copying any: each row is
// moved along the cycles of the reordering, and the rows left out are dropped.
void select_report_rows_in_place(std::vector<UniversalHistoryProjection>& rows, const ReportScope& scope) {
    const std::vector<std::size_t> positions = selected_positions(rows, scope);
    // source[k] is the row that ends at k: the selected ones, then the rest.
    std::vector<std::size_t> source;
    source.reserve(rows.size());
    std::vector<bool> taken(rows.size());
    for (const std::size_t p : positions) {
        if (taken[p]) {  // a row wanted twice: copy the selection instead
            rows = rows_at(rows, positions);
            return;
        }
        taken[p] = true;
        source.push_back(p);
    }
    for (std::size_t p = 0; p < rows.size(); ++p) {
        if (!taken[p]) source.push_back(p);
    }
    // Rows are large and a cycle visits them in scattered order: the rows a
    // few steps ahead on the cycle are fetched into the cache while the
    // current ones move.
    constexpr std::size_t LOOKAHEAD = 4;
    const auto fetch = [&](std::size_t p) {
        const char* const first = reinterpret_cast<const char*>(&rows[p]);
        for (std::size_t offset = 0; offset < sizeof(UniversalHistoryProjection); offset += 64) {
            __builtin_prefetch(first + offset, 1);
        }
    };
    std::vector<bool> placed(rows.size());
    for (std::size_t start = 0; start < rows.size(); ++start) {
        if (placed[start] || source[start] == start) continue;
        std::size_t ahead = start;
        for (std::size_t k = 0; k < LOOKAHEAD && source[ahead] != start; ++k) {
            ahead = source[ahead];
            fetch(ahead);
        }
        UniversalHistoryProjection held = std::move(rows[start]);
        std::size_t at = start;
        while (source[at] != start) {
            if (source[ahead] != start) {
                ahead = source[ahead];
                fetch(ahead);
            }
            rows[at] = std::move(rows[source[at]]);
            placed[at] = true;
            at = source[at];
        }
        rows[at] = std::move(held);
        placed[at] = true;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(positions.size()), rows.end());
}

}  // namespace

std::vector<UniversalHistoryProjection> select_report_rows(const std::vector<UniversalHistoryProjection>& rows,
                                                           const ReportScope& scope) {
    return rows_at(rows, selected_positions(rows, scope));
}

std::string universal_report_id(core::UtcTime generated_at, const std::vector<UniversalHistoryProjection>& rows) {
    core::Sha256 digest;
    digest.update(core::format_iso_utc(generated_at, core::IsoPrecision::AUTO));
    for (const UniversalHistoryProjection& row : rows) {
        digest.update("|");
        digest.update(row.record_id);
    }
    const std::string hex = digest.finish_hex();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(generated_at);
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss<std::chrono::seconds> clock{seconds - day};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return "OVT-" + std::string(stamp) + "-" + hex.substr(0, 12);
}

namespace {

// The dataset of the request over its already selected rows.
UniversalReportDataset report_of_selected(std::vector<UniversalHistoryProjection> selected,
                                          const UniversalReportRequest& request) {
    const ReportScope scope = request.scope.value_or(ReportScope{});
    const std::optional<storage::OffsetDateTime> generated = aware_time(request.generated_at, "generated_at");
    const std::optional<storage::OffsetDateTime> replay = aware_time(request.replay_context_time, "replay_context_time");

    UniversalReportDataset out;
    out.generated_at = generated ? to_utc(*generated)
                                 : std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now());
    out.replay_context_time = replay;
    out.scope = scope;
    out.history_records = std::move(selected);
    // Segments split by currency when the rows carry more than one.
    bool mixed_currencies = false;
    std::string_view currency;
    for (const UniversalHistoryProjection& row : out.history_records) {
        if (row.account_currency.empty() || row.account_currency == currency) continue;
        if (!currency.empty()) {
            mixed_currencies = true;
            break;
        }
        currency = row.account_currency;
    }
    const std::vector<std::string> dimensions = request.segment_dimensions.value_or(default_segment_dimensions());
    PerformanceBreakdown breakdown =
        performance_breakdown(out.history_records, mixed_currencies ? std::span<const std::string>() : dimensions);
    out.performance_summary = std::move(breakdown.summary);
    if (!mixed_currencies) {
        out.performance_segments = std::move(breakdown.segments);
    } else {
        for (const std::string& dimension : dimensions) {
            append_currency_segments(out.performance_segments, out.history_records, dimension);
        }
    }

    std::unordered_set<std::string> seen_notes;
    for (const std::vector<std::string>* notes :
         std::initializer_list<const std::vector<std::string>*>{&request.account_snapshot.data_quality,
                                                                &out.performance_summary.data_quality}) {
        for (const std::string& note : *notes) {
            if (seen_notes.insert(note).second) {
                out.data_quality.push_back(note);
            }
        }
    }

    std::set<std::string_view> markets;
    std::string_view last_market;
    for (const UniversalHistoryProjection& row : out.history_records) {
        const std::string_view market = row.market.empty() ? UNKNOWN_MARKET : std::string_view(row.market);
        if (market != last_market || markets.empty()) {
            markets.insert(market);
            last_market = market;
        }
    }
    out.market_context.assign(markets.begin(), markets.end());

    out.report_id = universal_report_id(out.generated_at, out.history_records);
    out.application_version = request.application_version.empty() ? std::string(REPORT_DEFAULT_APPLICATION_VERSION)
                                                                   : request.application_version;
    out.account_currency = out.performance_summary.account_currency
                               ? out.performance_summary.account_currency
                               : std::optional<std::string>(request.account_snapshot.account_currency);
    out.account_snapshot = request.account_snapshot;
    out.open_position_records = request.open_position_records;
    out.pending_order_records = request.pending_order_records;
    return out;
}

}  // namespace

UniversalReportDataset build_universal_report(const UniversalReportRequest& request) {
    return report_of_selected(select_report_rows(request.history_records, request.scope.value_or(ReportScope{})),
                              request);
}

UniversalReportDataset build_universal_report(UniversalReportRequest&& request) {
    std::vector<UniversalHistoryProjection> rows = std::move(request.history_records);
    select_report_rows_in_place(rows, request.scope.value_or(ReportScope{}));
    return report_of_selected(std::move(rows), request);
}

}  // namespace tav::journal
