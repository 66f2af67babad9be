// Universal report dataset: scoping and order, report ids, time handling,
// currency-split segments and the merged notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Errors.hpp"
#include "journal/UniversalReport.hpp"

namespace {

using namespace std::chrono;
using tav::core::Decimal;
using tav::core::UtcTime;
using tav::journal::build_universal_report;
using tav::journal::ReportScope;
using tav::journal::UniversalReportRequest;
using tav::storage::OffsetDateTime;
using tav::trading::UniversalHistoryProjection;

const UtcTime UNIVERSAL_REPORT_TESTS_GENERATED = sys_days{2026y / January / 2} + 3h + 4min + 5s;

UniversalHistoryProjection row(std::string id, std::optional<UtcTime> at, std::string currency = "USD",
                               std::string symbol = "EURUSD", std::string type = "position_close") {
    UniversalHistoryProjection r;
    r.record_id = std::move(id);
    r.record_type = std::move(type);
    r.trade_id = "trade-" + r.record_id;
    r.symbol = std::move(symbol);
    r.market = "Forex";
    r.account_currency = std::move(currency);
    r.event_at = at;
    r.net_pl = Decimal("10");
    r.gross_pl = Decimal("12");
    return r;
}

std::vector<std::string> ids(const tav::journal::UniversalReportDataset& dataset) {
    std::vector<std::string> out;
    for (const auto& r : dataset.history_records) out.push_back(r.record_id);
    return out;
}

UniversalReportRequest request_with(std::vector<UniversalHistoryProjection> rows, ReportScope scope = {}) {
    UniversalReportRequest request;
    request.history_records = std::move(rows);
    request.scope = std::move(scope);
    request.generated_at = UNIVERSAL_REPORT_TESTS_GENERATED;
    return request;
}

TEST(UniversalReportTest, ReportIdsOfTheDocumentedExamples) {
    ReportScope scope;
    scope.record_ids = {"trade:T1:close", "order:P7:cancelled"};
    scope.preserve_record_order = true;
    const auto dataset = build_universal_report(
        request_with({row("order:P7:cancelled", UNIVERSAL_REPORT_TESTS_GENERATED), row("trade:T1:close", UNIVERSAL_REPORT_TESTS_GENERATED - 1h)}, scope));
    EXPECT_EQ(dataset.report_id, "OVT-20260102T030405Z-9569080877fd");

    // Reversing the preserved order changes the id.
    scope.record_ids = {"order:P7:cancelled", "trade:T1:close"};
    EXPECT_EQ(build_universal_report(request_with({row("order:P7:cancelled", UNIVERSAL_REPORT_TESTS_GENERATED),
                                                   row("trade:T1:close", UNIVERSAL_REPORT_TESTS_GENERATED)},
                                                  scope))
                  .report_id,
              "OVT-20260102T030405Z-4c5789ef317b");

    const auto empty = build_universal_report(request_with({}));
    EXPECT_EQ(empty.report_id, "OVT-20260102T030405Z-45e687431d28");
    EXPECT_TRUE(empty.performance_segments.empty());
    EXPECT_TRUE(empty.market_context.empty());
    EXPECT_EQ(empty.performance_summary.closed_trade_count, 0u);
    EXPECT_FALSE(empty.performance_summary.win_rate);
}

TEST(UniversalReportTest, GenerationAndReplayTimes) {
    UniversalReportRequest request = request_with({});
    // +02:00 is converted before use: same instant, same id as the UTC example.
    request.generated_at = OffsetDateTime{local_days{2026y / January / 2} + 5h + 4min + 5s, 2h};
    const OffsetDateTime replay{local_days{2026y / January / 2} + 8h + 34min + 5s, 5h + 30min};
    request.replay_context_time = replay;
    auto dataset = build_universal_report(request);
    EXPECT_EQ(dataset.generated_at, UNIVERSAL_REPORT_TESTS_GENERATED);
    EXPECT_EQ(dataset.report_id, "OVT-20260102T030405Z-45e687431d28");
    ASSERT_TRUE(dataset.replay_context_time);
    EXPECT_EQ(*dataset.replay_context_time, replay);  // keeps its offset

    // Microseconds enter the material only.
    request.generated_at = UNIVERSAL_REPORT_TESTS_GENERATED + microseconds{250};
    dataset = build_universal_report(request);
    EXPECT_EQ(dataset.report_id, "OVT-20260102T030405Z-bfaeef705b6b");

    // Naive times and values that are not times are refused, each with its name.
    request.generated_at = tav::core::LocalTime{local_days{2026y / January / 2}.time_since_epoch() + 3h};
    try {
        (void)build_universal_report(request);
        FAIL() << "naive generated_at accepted";
    } catch (const tav::core::ValueError& error) {
        EXPECT_STREQ(error.what(), "generated_at must be timezone-aware");
    }
    request.generated_at = UNIVERSAL_REPORT_TESTS_GENERATED;
    request.replay_context_time = "2026-01-02T03:04:05+00:00";
    try {
        (void)build_universal_report(request);
        FAIL() << "text replay_context_time accepted";
    } catch (const tav::core::ValueError& error) {
        EXPECT_STREQ(error.what(), "replay_context_time must be timezone-aware");
    }
}

TEST(UniversalReportTest, ScopingAndOrder) {
    const UtcTime t0 = UNIVERSAL_REPORT_TESTS_GENERATED;
    const std::vector<UniversalHistoryProjection> rows = {
        row("b", t0 + 2min), row("untimed-z", std::nullopt), row("a", t0 + 2min), row("c", t0 + 1min),
        row("untimed-y", std::nullopt), row("a", t0 - 1h)};  // a duplicate id: the first wins

    auto dataset = build_universal_report(request_with(rows));
    EXPECT_EQ(ids(dataset), (std::vector<std::string>{"c", "a", "b", "untimed-y", "untimed-z"}));
    EXPECT_EQ(dataset.history_records[1].event_at, t0 + 2min);

    struct Case {
        const char* name;
        ReportScope scope;
        std::vector<std::string> expected;
    };
    ReportScope preserved;
    preserved.record_ids = {"untimed-z", "missing", "b", "c"};
    preserved.preserve_record_order = true;
    ReportScope unordered = preserved;
    unordered.preserve_record_order = false;
    ReportScope repeated = preserved;
    repeated.record_ids = {"c", "b", "c"};
    ReportScope nothing;
    nothing.record_ids = {"missing"};
    ReportScope dated;
    dated.date_from = t0 + 90s;
    ReportScope session;
    session.session_trade_ids = {"trade-c", "trade-untimed-y"};
    const std::vector<Case> cases = {
        {"preserved order, unknown ids skipped", preserved, {"untimed-z", "b", "c"}},
        {"ids without preserved order", unordered, {"c", "b", "untimed-z"}},
        {"a preserved id named twice comes twice", repeated, {"c", "b", "c"}},
        {"ids matching nothing", nothing, {}},
        {"a date bound drops untimed rows", dated, {"a", "b"}},
        {"session trade ids", session, {"c", "untimed-y"}},
    };
    for (const Case& c : cases) {
        // A kept request has its rows copied; a handed-over one has them selected in place.
        const UniversalReportRequest kept = request_with(rows, c.scope);
        EXPECT_EQ(ids(build_universal_report(kept)), c.expected) << c.name;
        EXPECT_EQ(ids(build_universal_report(request_with(rows, c.scope))), c.expected) << c.name << ", handed over";
    }
}

// The report order against a plain stable sort of the unique rows by event
// time (untimed last) and record id: many equal times, ids sharing their
// first eight bytes or differing only past them, ids that are prefixes of
// others, untimed rows and repeated ids.
TEST(UniversalReportTest, ReportOrderEqualsAStableSortOfTheUniqueRows) {
    const std::string stems[] = {"trade:1", "trade:10", "trade:100", "trade:100000:close", "trade:100000:clos",
                                 "T", "", "trade:99", "trade:\xff", "trade:1000000000"};
    std::vector<UniversalHistoryProjection> rows;
    for (int i = 0; i < 600; ++i) {
        const std::optional<UtcTime> at = i % 9 == 4 ? std::nullopt : std::optional(UNIVERSAL_REPORT_TESTS_GENERATED + seconds(i % 13));
        UniversalHistoryProjection r = row(stems[i % 10] + (i % 3 ? std::to_string(i % 70) : std::string()), at);
        r.gross_pl = Decimal(i);  // tells apart the rows of one id
        rows.push_back(std::move(r));
    }
    std::vector<const UniversalHistoryProjection*> expected;
    std::set<std::string> seen;
    for (const auto& r : rows) {
        if (seen.insert(r.record_id).second) expected.push_back(&r);
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto* a, const auto* b) {
        if (a->event_at.has_value() != b->event_at.has_value()) return a->event_at.has_value();
        if (a->event_at && *a->event_at != *b->event_at) return *a->event_at < *b->event_at;
        return a->record_id < b->record_id;
    });
    const auto selected = tav::journal::select_report_rows(rows, ReportScope{});
    ASSERT_EQ(selected.size(), expected.size());
    for (std::size_t i = 0; i < selected.size(); ++i) EXPECT_EQ(selected[i], *expected[i]) << i;
    EXPECT_EQ(build_universal_report(request_with(rows)).history_records, selected);
}

TEST(UniversalReportTest, MixedCurrenciesSplitSegments) {
    UniversalReportRequest request = request_with(
        {row("1", UNIVERSAL_REPORT_TESTS_GENERATED, "USD"), row("2", UNIVERSAL_REPORT_TESTS_GENERATED, "EUR"), row("3", UNIVERSAL_REPORT_TESTS_GENERATED, "USD", "GBPUSD"),
         row("4", UNIVERSAL_REPORT_TESTS_GENERATED, "", "GBPUSD"), row("5", UNIVERSAL_REPORT_TESTS_GENERATED + 1s, "EUR", "EURUSD", "partial_close")});
    request.account_snapshot.account_currency = "USD";
    request.account_snapshot.data_quality = {"Account note.", std::string(tav::journal::NOTE_MIXED_CURRENCIES)};
    request.segment_dimensions = std::vector<std::string>{"Symbol"};
    const auto dataset = build_universal_report(request);

    std::vector<std::pair<std::string, std::string>> segments;
    for (const auto& s : dataset.performance_segments) segments.emplace_back(s.segment_id, s.value);
    EXPECT_EQ(segments, (std::vector<std::pair<std::string, std::string>>{
                            {"symbol:EURUSD:currency:EUR", "EURUSD [EUR]"},
                            {"symbol:EURUSD:currency:USD", "EURUSD [USD]"},
                            {"symbol:GBPUSD:currency:Not recorded", "GBPUSD [Not recorded]"},
                            {"symbol:GBPUSD:currency:USD", "GBPUSD [USD]"}}));
    EXPECT_EQ(dataset.performance_segments[1].dimension, "Symbol");
    EXPECT_EQ(dataset.performance_segments[1].summary.closed_trade_count, 1u);
    // Each group, summarised in one pass with the others, equals the summary of its rows alone.
    for (const auto& segment : dataset.performance_segments) {
        SCOPED_TRACE(segment.segment_id);
        std::vector<UniversalHistoryProjection> group;
        for (const auto& r : dataset.history_records) {
            const std::string currency = r.account_currency.empty() ? "Not recorded" : r.account_currency;
            if (segment.value == r.symbol + " [" + currency + "]") group.push_back(r);
        }
        EXPECT_EQ(segment.summary, tav::journal::summarize_performance(group));
    }

    // The summary has no single currency, so the snapshot's is used.
    EXPECT_FALSE(dataset.performance_summary.account_currency);
    EXPECT_EQ(dataset.account_currency, "USD");
    // Notes: the snapshot's first, each kept once.
    ASSERT_GE(dataset.data_quality.size(), 2u);
    EXPECT_EQ(dataset.data_quality[0], "Account note.");
    EXPECT_EQ(std::count(dataset.data_quality.begin(), dataset.data_quality.end(),
                         std::string(tav::journal::NOTE_MIXED_CURRENCIES)),
              1);

    request.segment_dimensions = std::vector<std::string>{"Colour"};
    EXPECT_THROW((void)build_universal_report(request), tav::core::ValueError);
}

TEST(UniversalReportTest, SingleCurrencyDefaultsAndContext) {
    auto unknown_market = row("2", UNIVERSAL_REPORT_TESTS_GENERATED, "USD", "GBPUSD");
    unknown_market.market.clear();
    UniversalReportRequest request = request_with({row("1", UNIVERSAL_REPORT_TESTS_GENERATED), unknown_market});
    request.application_version.clear();
    request.account_snapshot.account_currency = "EUR";
    const auto dataset = build_universal_report(request);
    EXPECT_EQ(dataset.application_version, "1.0.1");
    EXPECT_EQ(dataset.account_currency, "USD");  // the summary's single currency wins
    EXPECT_EQ(dataset.market_context, (std::vector<std::string>{"Forex", "Unknown"}));
    EXPECT_EQ(dataset.schema_version, 1);
    // Seven dimensions: every one gives the symbol-like segments of its field.
    ASSERT_FALSE(dataset.performance_segments.empty());
    EXPECT_EQ(dataset.performance_segments.front().segment_id, "symbol:EURUSD");
    EXPECT_EQ(dataset.performance_segments.back().dimension, "Record Type");
    EXPECT_EQ(dataset.scope, ReportScope{});
}

}  // namespace
