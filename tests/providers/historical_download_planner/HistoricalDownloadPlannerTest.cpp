#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "providers/historical_download_planner/HistoricalDownloadPlanner.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers {
namespace {

using storage::HistoricalDataRequest;
using storage::RecordTimestamp;

constexpr std::int64_t DAY_US = 86'400'000'000LL;
const RecordTimestamp START = RecordTimestamp::aware(core::from_epoch_us(1'704'067'200'000'000LL));

RecordTimestamp after_days(double days) {
    return RecordTimestamp::aware(core::from_epoch_us(START.epoch_us() + static_cast<std::int64_t>(days * DAY_US)));
}

HistoricalDataRequest request(storage::RecordTypeValue type, std::string timeframe, double days,
                              std::string symbol = "EURUSD") {
    return HistoricalDataRequest("feed", symbol, symbol, core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL,
                                 std::move(type), START, after_days(days), std::move(timeframe));
}

ProviderDescriptor feed(storage::MetadataMap metadata = {}) {
    return ProviderDescriptor{
        .provider_id = "feed",
        .display_name = "Feed",
        .version = "1",
        .capabilities = {.supported = {ProviderCapability::HISTORICAL_DOWNLOAD, ProviderCapability::TICK_DATA,
                                       ProviderCapability::OHLC}},
        .authentication_type = AuthenticationType::PUBLIC,
        .metadata = std::move(metadata)};
}

std::vector<std::string> codes(const HistoricalDataPlan& plan) {
    std::vector<std::string> out;
    for (const auto& d : plan.diagnostics.diagnostics) {
        out.emplace_back(d.code.text());
    }
    return out;
}

const HistoricalDownloadPlanner PLANNER;

TEST(HistoricalDownloadPlanner, CutsWindowsAndEstimatesTheWorkedExamples) {
    const auto candles = PLANNER.plan(request("ohlcv", "M1", 45), feed({{"max_window_days", 30}}));
    EXPECT_EQ(candles.metadata.at("valid"), true);
    EXPECT_EQ(candles.expected_records, 64'800);
    EXPECT_EQ(candles.expected_bytes, 3'110'400);
    ASSERT_EQ(candles.windows.size(), 2U);
    EXPECT_EQ(candles.windows[0].expected_records, 43'200);
    EXPECT_EQ(candles.windows[0].expected_bytes, 2'073'600);
    EXPECT_EQ(candles.windows[1].expected_records, 21'600);
    EXPECT_EQ(candles.windows[1].window_id, "window-0002");
    EXPECT_EQ(candles.windows[1].parallel_group, "download");
    EXPECT_EQ(candles.windows[1].end_datetime, after_days(45)) << "the last window ends at the request's end";
    EXPECT_EQ(candles.estimated_duration_seconds, 2.996);
    EXPECT_EQ(candles.confidence, 0.75);
    EXPECT_EQ(candles.estimate.expected_vaza_bytes, 64'800 * 24);
    EXPECT_EQ(candles.checkpoints.size(), 2U);
    EXPECT_EQ(candles.checkpoints[1].resume_mode, CheckpointResumeModeValue(CheckpointResumeMode::TIMESTAMP));
    EXPECT_EQ(candles.checkpoints[1].resume_timestamp, after_days(30));
    EXPECT_TRUE(candles.resumable);

    const auto ticks = PLANNER.plan(request("tick", "", 2), feed());
    ASSERT_EQ(ticks.windows.size(), 1U);
    EXPECT_EQ(ticks.windows[0].window_id, "window-0001");
    EXPECT_EQ(ticks.windows[0].parallel_group, "");
    EXPECT_FALSE(ticks.expected_records.has_value());
    EXPECT_FALSE(ticks.expected_bytes.has_value());
    EXPECT_EQ(ticks.confidence, 0.4);
    EXPECT_EQ(ticks.estimated_duration_seconds, 0.85);
    EXPECT_EQ(ticks.warnings, std::vector<std::string>{
                                  "Planner confidence is low because provider estimate metadata is incomplete."});

    // A window shorter than one bar becomes exactly one bar; windows of a tick
    // request with a timeframe are whole bars.
    const auto bars = PLANNER.plan(request("ohlcv", "H1", 0.25), feed({{"max_window_days", 0.01}}));
    ASSERT_EQ(bars.windows.size(), 6U);
    EXPECT_EQ(bars.windows[0].end_datetime.epoch_us() - bars.windows[0].start_datetime.epoch_us(), 3'600'000'000LL);
    const auto minute_ticks = PLANNER.plan(request("tick", "M1", 0.01), feed({{"max_window_days", 0.004}}));
    EXPECT_EQ(minute_ticks.windows[0].end_datetime.epoch_us() - START.epoch_us(), 5 * 60'000'000LL);
    EXPECT_EQ(PLANNER.plan(request("ohlcv", "M1", 45), feed({{"max_window_days", 0}})).windows.size(), 1U);
}

TEST(HistoricalDownloadPlanner, ReturnsInvalidPlansWithEveryFailedCheck) {
    const auto same_instant = PLANNER.plan(
        HistoricalDataRequest("feed", "", "", "forex", "forex", "ohlcv", START, START, "2mo"), feed());
    EXPECT_EQ(codes(same_instant), (std::vector<std::string>{"symbol_not_resolved", "symbol_not_resolved",
                                                             "invalid_date_range", "invalid_timeframe"}));
    EXPECT_EQ(same_instant.metadata.at("valid"), false);
    EXPECT_TRUE(same_instant.windows.empty());
    EXPECT_EQ(same_instant.expected_requests, 0);
    EXPECT_EQ(same_instant.confidence, 0.0);
    EXPECT_EQ(same_instant.pagination_strategy, PaginationStrategyValue(PaginationStrategy::NONE));

    auto picky = feed({{"interval_max_range_days", {{"m1", 7.5}}}, {"pagination_strategy", "sideways"}});
    picky.capabilities.supported = {ProviderCapability::TICK_DATA};
    picky.supported_markets = {"nse", "Mars"};
    picky.supported_timeframes = {" H1 "};
    picky.authentication_type = "mystery";
    const auto refused = PLANNER.plan(request("ohlc", " m1 ", 10), picky);
    EXPECT_EQ(codes(refused), (std::vector<std::string>{"missing_capability", "unsupported_market",
                                                        "unsupported_data_type", "unsupported_timeframe",
                                                        "unsupported_range", "authentication_required"}));
    EXPECT_EQ(refused.diagnostics.diagnostics[4].message, "Provider limits  m1  requests to 7.5 days.");
    EXPECT_EQ(refused.diagnostics.diagnostics[2].message, "Provider capability does not allow data type: ohlc");
    EXPECT_EQ(refused.pagination_strategy, PaginationStrategyValue(PaginationStrategy::UNKNOWN));

    auto mars = feed();
    mars.supported_markets = {"Mars"};
    EXPECT_EQ(PLANNER.plan(HistoricalDataRequest("feed", "X", "X", "Venus", "forex", "ohlc", START, after_days(1), "M1"),
                           mars)
                  .metadata.at("valid"),
              true)
        << "two unrecognised markets compare as unknown";
}

TEST(HistoricalDownloadPlanner, JudgesCredentialExpiryAgainstNowAndTheRangeEnd) {
    auto broker = feed();
    broker.authentication_type = AuthenticationType::API_KEY;
    const auto with_expiry = [](RecordTimestamp expiry) {
        return ProviderCredentialMetadata{.provider_id = "feed", .credential_ref = "", .expires_at = expiry};
    };
    const auto naive_now = RecordTimestamp::naive(core::LocalTime{core::Microseconds{START.epoch_us()}});
    const auto early = PLANNER.plan(request("ohlc", "M1", 10), broker, with_expiry(after_days(5)), naive_now);
    EXPECT_EQ(early.metadata.at("valid"), true) << "expiring inside the range is a warning only";
    EXPECT_EQ(early.warnings.front(), "Provider credential may expire before the requested range completes.");
    const auto expired = PLANNER.plan(request("ohlc", "M1", 10), broker, with_expiry(START), naive_now);
    EXPECT_EQ(codes(expired), std::vector<std::string>{"authentication_expired"});
    EXPECT_EQ(expired.metadata.at("valid"), false);
}

TEST(HistoricalDownloadPlanner, ReadsHintsAndLimitsFromMergedMetadata) {
    auto provider = feed({{"max_parallel_requests", "4"},
                          {"priority", "high"},
                          {"dependencies", {"fx-pack"}},
                          {"burst_limit", 5},
                          {"max_window_days", 1},
                          {"quota_cost_per_request", 2},
                          {"available_quota", 5},
                          {"expected_record_size_bytes", 10},
                          {"average_request_seconds", 2.5}});
    provider.capabilities.supported.insert(ProviderCapability::CURSOR_PAGINATION);
    provider.capabilities.metadata = {{"max_window_days", 99}, {"tick_records_per_day", 1000}};
    const auto plan = PLANNER.plan(request("tick", "", 3), provider);
    EXPECT_EQ(plan.windows.size(), 3U) << "the descriptor's metadata wins over the capability set's";
    EXPECT_TRUE(plan.execution_hints.parallel_eligible);
    EXPECT_EQ(plan.execution_hints.ordering, ExecutionOrderingValue(ExecutionOrdering::PARALLEL));
    EXPECT_EQ(plan.execution_hints.priority, PlanPriorityValue(PlanPriority::HIGH));
    EXPECT_EQ(plan.execution_hints.dependencies, std::vector<std::string>{"fx-pack"});
    EXPECT_EQ(plan.execution_hints.provider_constraints.size(), 3U) << "max_* and *_limit keys";
    EXPECT_EQ(plan.quota_cost, 6);
    EXPECT_EQ(plan.confidence, 0.95);
    EXPECT_EQ(plan.checkpoints[0].resume_mode, CheckpointResumeModeValue(CheckpointResumeMode::CURSOR));
    EXPECT_EQ(plan.warnings, std::vector<std::string>{"Estimated quota cost exceeds available provider quota metadata."});

    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [] { (void)PLANNER.plan(request("tick", "", 1), feed({{"priority", "urgent"}})); }),
              "'urgent' is not a valid PlanPriority");
}

TEST(HistoricalDownloadPlanner, ReadsTimeframesAndMetadataValues) {
    const std::pair<const char*, std::optional<std::int64_t>> frames[] = {
        {" M1 ", 60}, {"daily", 86400}, {"3h", 10800}, {"90m", 5400}, {"0m", 0}, {"1mo", 2592000},
        {"MN1", 2592000}, {"2mo", std::nullopt}, {"m2x", std::nullopt}, {"tick", std::nullopt}, {"", std::nullopt}};
    for (const auto& [code, seconds] : frames) {
        EXPECT_EQ(timeframe_seconds(code), seconds) << code;
    }
    const storage::MetadataMap values{{"int", 7}, {"cut", 7.9}, {"text", " 12 "}, {"half", "2.5"}, {"none", nullptr}};
    EXPECT_EQ(metadata_int(values, "cut"), 7);
    EXPECT_EQ(metadata_int(values, "text"), 12);
    EXPECT_EQ(metadata_int(values, "half", 3), 3) << "a decimal written as text is refused";
    EXPECT_EQ(metadata_number(values, "half"), 2.5);
    EXPECT_EQ(metadata_int(values, "none", 3), std::nullopt);
    EXPECT_EQ(metadata_int(values, "missing", 3), 3);
    EXPECT_EQ(proportional_count(10, 0.01), 1);
    EXPECT_EQ(proportional_count(std::nullopt, 0.5), std::nullopt);
}

}  // namespace
}  // namespace tav::providers
