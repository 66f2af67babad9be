#include <gtest/gtest.h>

#include <vector>

#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/provider_runtime/WindowMerge.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers {
namespace {

using storage::OHLCRecord;
using storage::RecordTimestamp;
using storage::TickRecord;
using storage::UniversalDataset;

RecordTimestamp at_minute(int minute) {
    return RecordTimestamp::aware(core::from_epoch_us(1'704'067'200'000'000LL + minute * 60'000'000LL));
}

UniversalDataset empty_window(storage::UniversalRecordType type, std::string schema_id = "candles-v1",
                              storage::MetadataMap extra = {}) {
    storage::DatasetMetadata metadata(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "dukascopy",
                                      "UTC", type == storage::UniversalRecordType::TICK ? "Tick" : "M1", type);
    metadata.metadata = std::move(extra);
    return UniversalDataset(std::move(metadata), storage::RecordSchema(std::move(schema_id), type, {}),
                            {{"source_rows", 7}});
}

UniversalDataset candles(std::vector<OHLCRecord> records, storage::MetadataMap extra = {}) {
    return empty_window(storage::UniversalRecordType::OHLCV, "candles-v1", std::move(extra))
        .with_records(std::move(records));
}

OHLCRecord candle(int minute, double close) {
    return OHLCRecord(at_minute(minute), 1.1, 1.2, 1.0, close);  // no volume
}

TEST(WindowMerge, DropsIdenticalOverlapsAndRefusesConflictingCandles) {
    const std::vector<UniversalDataset> windows{candles({candle(0, 1.15), candle(1, 1.16)}),
                                                candles({candle(1, 1.16), candle(2, 1.17)})};
    const auto [merged, statistics] = merge_universal_datasets(windows);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->ohlc_records().size(), 3U);
    EXPECT_EQ(statistics.at("duplicates_removed"), 1) << "equal candles without volume are equal";
    EXPECT_EQ(statistics.at("candles_received"), 4);
    EXPECT_EQ(statistics.at("candles_accepted"), 3);
    EXPECT_EQ(statistics.at("window_count"), 2);
    EXPECT_EQ(statistics.at("source_rows"), 7) << "the first window's validation metadata is kept";
    EXPECT_EQ(merged->validation_metadata(), statistics);

    const std::vector<UniversalDataset> conflicting{candles({candle(1, 1.16)}), candles({candle(1, 1.99)})};
    EXPECT_EQ(test_support::message_of<ProviderRuntimeError>([&] { (void)merge_universal_datasets(conflicting); }),
              "Conflicting historical candles share timestamp 2024-01-01T00:01:00+00:00.");
}

TEST(WindowMerge, KeepsEveryTickAndOrdersByInstantStably) {
    const auto tick = [](int minute, double bid) { return TickRecord(at_minute(minute), bid, bid + 0.0001); };
    const auto ticks = empty_window(storage::UniversalRecordType::TICK, "ticks-v1");
    const std::vector<UniversalDataset> windows{ticks.with_records(std::vector{tick(2, 1.3), tick(1, 1.2)}),
                                                ticks.with_records(std::vector{tick(2, 1.4), tick(3, 1.5)})};
    const auto [merged, statistics] = merge_universal_datasets(windows);
    std::vector<double> bids;
    for (const auto& t : merged->tick_records()) {
        bids.push_back(t.bid);
    }
    EXPECT_EQ(bids, (std::vector{1.2, 1.3, 1.4, 1.5})) << "the shared boundary tick stays twice, in window order";
    EXPECT_EQ(statistics.at("duplicates_removed"), 0);

    const RecordTimestamp naive_early = RecordTimestamp::naive(core::LocalTime{at_minute(0).utc().time_since_epoch()});
    const RecordTimestamp naive_late = RecordTimestamp::naive(core::LocalTime{at_minute(5).utc().time_since_epoch()});
    const std::vector<UniversalDataset> zone_less{
        ticks.with_records(std::vector{TickRecord(naive_late, 2.0, 2.1), TickRecord(naive_early, 1.0, 1.1)})};
    const auto [sorted, one] = merge_universal_datasets(zone_less);
    EXPECT_EQ(sorted->tick_records().front().bid, 1.0);
    EXPECT_EQ(one.at("window_count"), 1);
    EXPECT_NEAR(canonical_timestamp(naive_early), canonical_timestamp(at_minute(0)), 1e-6)
        << "a zone-less time counts as UTC";
}

TEST(WindowMerge, RefusesWindowsOfDifferentIdentityAndStopsWhenCancelled) {
    const auto base = candles({candle(0, 1.0)}, {{"adjustment_mode", "raw"}});
    for (const auto& other : {candles({candle(1, 1.0)}, {{"adjustment_mode", "split_adjusted"}}),
                              candles({candle(1, 1.0)}),
                              empty_window(storage::UniversalRecordType::OHLCV, "candles-v2",
                                           {{"adjustment_mode", "raw"}})}) {
        const std::vector<UniversalDataset> windows{base, other};
        EXPECT_EQ(test_support::message_of<ProviderRuntimeError>([&] { (void)merge_universal_datasets(windows); }),
                  "Historical windows returned incompatible dataset identities.");
    }
    core::CancellationFlag token;
    token.cancel();
    const std::vector<UniversalDataset> windows{base};
    EXPECT_EQ(test_support::message_of<ProviderRuntimeCancelled>([&] { (void)merge_universal_datasets(windows, &token); }),
              "Provider runtime execution cancelled.");
    const auto [nothing, statistics] = merge_universal_datasets({});
    EXPECT_FALSE(nothing.has_value());
    EXPECT_EQ(statistics.size(), 3U);
}

}  // namespace
}  // namespace tav::providers
