#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "storage/universal_data_schema.hpp"

namespace tav::storage {
namespace {

RecordTimestamp aware_min(long long minute) { return RecordTimestamp::aware(core::from_epoch_us(minute * 60'000'000LL)); }
RecordTimestamp naive_min(long long minute) {
    return RecordTimestamp::naive(core::LocalTime{core::Microseconds{minute * 60'000'000LL}});
}

UniversalDataset empty_candles() {
    DatasetMetadata meta(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "dukascopy", "UTC", "M1",
                         UniversalRecordType::OHLCV);
    return UniversalDataset(std::move(meta), ohlcv_schema(), {{"received", 3}}, {}, {{"source_symbol", "EUR/USD"}});
}

TEST(UniversalRecordEnums, LookupIsExactByValueText) {
    EXPECT_EQ(core::parse_enum_strict<UniversalRecordType>("ohlcv"), UniversalRecordType::OHLCV);
    EXPECT_EQ(core::parse_enum_strict<UniversalFieldType>("decimal"), UniversalFieldType::DECIMAL);
    EXPECT_EQ(core::parse_enum_strict<UniversalValidationRule>("non_negative"),
              UniversalValidationRule::NON_NEGATIVE);
    try {
        (void)core::parse_enum_strict<UniversalRecordType>("TICK");
        ADD_FAILURE() << "upper-case member name accepted";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "'TICK' is not a valid UniversalRecordType");
    }
    // Fields typed "enumeration or text" carry foreign texts unchanged and compare by text.
    const RecordField field("spread", std::string("fixed_point"));
    EXPECT_EQ(field.field_type.text(), "fixed_point");
    EXPECT_EQ(field.field_type.member(), std::nullopt);
    EXPECT_EQ(RecordTypeValue(std::string("tick")), UniversalRecordType::TICK);
}

TEST(RecordSchema, StandardSchemasAreFixedValues) {
    const RecordSchema tick = tick_schema();
    EXPECT_EQ(tick, tick_schema());
    EXPECT_EQ(tick.schema_id, "universal.tick.v1");
    EXPECT_EQ(tick.record_type, UniversalRecordType::TICK);
    EXPECT_EQ(tick.version, "1.0");
    EXPECT_EQ(tick.field_names(), (std::vector<std::string>{"timestamp", "bid", "ask", "volume"}));
    EXPECT_EQ(tick.required_fields().size(), 3U);
    EXPECT_EQ(tick.fields[0], RecordField("timestamp", UniversalFieldType::DATETIME, true, std::nullopt,
                                          {UniversalValidationRule::REQUIRED}));
    EXPECT_EQ(tick.fields[3], RecordField("volume", UniversalFieldType::FLOAT, false, std::nullopt,
                                          {UniversalValidationRule::NON_NEGATIVE}));

    const RecordSchema candle = ohlcv_schema();
    EXPECT_EQ(candle.schema_id, "universal.ohlcv.v1");
    EXPECT_EQ(candle.record_type, UniversalRecordType::OHLCV);
    EXPECT_EQ(candle.field_names(),
              (std::vector<std::string>{"timestamp", "open", "high", "low", "close", "volume"}));
    EXPECT_EQ(candle.required_fields().back().name, "close");
    EXPECT_NE(candle, tick);
}

TEST(RecordSchema, HasFieldTrimsAndIgnoresCase) {
    const RecordSchema tick = tick_schema();
    for (const char* name : {"bid", " BID ", "\tAsk\n", "Volume"}) {
        EXPECT_TRUE(tick.has_field(name)) << name;
    }
    for (const char* name : {"mid", "", "   ", "b id"}) {
        EXPECT_FALSE(tick.has_field(name)) << name;
    }
}

TEST(UniversalRecord, CompactRecordsAnswerValueLikeTheGenericForm) {
    const TickRecord tick(aware_min(0), 1.1, 1.2);
    EXPECT_EQ(tick.record_type, UniversalRecordType::TICK);
    EXPECT_TRUE(tick.metadata.empty());
    EXPECT_EQ(tick.value("bid"), 1.1);
    // No volume is an entry with no value, not a missing entry: the default is not used.
    EXPECT_TRUE(tick.value("volume", 0.0).is_null());
    EXPECT_EQ(tick.value("mid", 0.0), 0.0);
    EXPECT_EQ(tick.values(), (MetadataMap{{"bid", 1.1}, {"ask", 1.2}, {"volume", nullptr}}));

    const OHLCRecord candle(aware_min(1), 1.0, 2.0, 0.5, 1.5, 10.0, {{"adjusted", false}});
    EXPECT_EQ(core::enum_text(candle.record_type), "ohlcv");
    EXPECT_EQ(candle.value("volume", 0.0), 10.0);
    EXPECT_EQ(candle.values().size(), 5U);

    const UniversalRecord generic = candle.to_universal();
    EXPECT_EQ(generic.record_type, "ohlcv");
    EXPECT_EQ(generic.value("high"), 2.0);
    EXPECT_EQ(generic.value("spread", "n/a"), "n/a");
    EXPECT_EQ(generic.metadata.at("adjusted"), false);
    EXPECT_TRUE(tick.to_universal().value("volume", 0.0).is_null());
}

TEST(UniversalDataset, WithRecordsRecomputesCountAndRangeWithoutSorting) {
    const UniversalDataset base = empty_candles();
    const UniversalDataset ds = base.with_records(std::vector<OHLCRecord>{
        OHLCRecord(aware_min(5), 1, 1, 1, 1), OHLCRecord(aware_min(2), 2, 2, 2, 2),
        OHLCRecord(aware_min(9), 3, 3, 3, 3)});
    EXPECT_EQ(ds.record_count(), 3U);
    EXPECT_EQ(ds.metadata().record_count, 3);
    EXPECT_EQ(ds.date_range().first, aware_min(2));
    EXPECT_EQ(ds.date_range().second, aware_min(9));
    ASSERT_EQ(ds.record_shape(), UniversalDataset::RecordShape::OHLC);
    EXPECT_EQ(ds.ohlc_records()[0].timestamp, aware_min(5));  // order kept
    EXPECT_EQ(ds.ohlc_records()[2].open, 3.0);
    EXPECT_TRUE(ds.tick_records().empty());
    EXPECT_EQ(ds.record(1).value("close"), 2.0);
    EXPECT_THROW((void)ds.record(3), core::IndexError);
    // Schema and maps stay; the source dataset is untouched.
    EXPECT_EQ(ds.schema(), ohlcv_schema());
    EXPECT_EQ(ds.validation_metadata(), base.validation_metadata());
    EXPECT_EQ(ds.source_metadata().at("source_symbol"), "EUR/USD");
    EXPECT_EQ(base.record_count(), 0U);
    EXPECT_EQ(base.date_range().first, std::nullopt);

    const UniversalDataset emptied = ds.with_records(std::vector<TickRecord>{});
    EXPECT_EQ(emptied.record_count(), 0U);
    EXPECT_EQ(emptied.metadata().record_count, 0);
    EXPECT_EQ(emptied.date_range(), (std::pair<std::optional<RecordTimestamp>, std::optional<RecordTimestamp>>{}));
    EXPECT_EQ(emptied, base);
}

TEST(UniversalDataset, NaiveTimesStayNaiveAndMixingKindsFails) {
    const UniversalDataset base = empty_candles();
    const UniversalDataset naive = base.with_records(
        std::vector<TickRecord>{TickRecord(naive_min(3), 1, 2), TickRecord(naive_min(1), 1, 2)});
    ASSERT_TRUE(naive.date_range().first.has_value());
    EXPECT_TRUE(naive.date_range().first->is_naive());
    EXPECT_EQ(*naive.date_range().first, naive_min(1));
    EXPECT_NE(*naive.date_range().first, aware_min(1));

    EXPECT_THROW((void)base.with_records(std::vector<TickRecord>{TickRecord(aware_min(1), 1, 2),
                                                                 TickRecord(naive_min(2), 1, 2)}),
                 core::TypeError);
    EXPECT_THROW((void)base.with_records(std::vector<UniversalRecord>{
                     UniversalRecord(naive_min(1), UniversalRecordType::QUOTE),
                     UniversalRecord(aware_min(0), UniversalRecordType::QUOTE)}),
                 core::TypeError);
}

TEST(UniversalDataset, RecordCountFollowsTheRecordsNotAReplacedMetadata) {
    const UniversalDataset ds = empty_candles().with_records(
        std::vector<UniversalRecord>{UniversalRecord(aware_min(0), "quote", {{"bid", 1.0}})});
    DatasetMetadata stale = ds.metadata();
    stale.record_count = 42;
    stale.market_id = std::string("lse");  // a foreign market text is carried as it is
    const UniversalDataset replaced = ds.with_metadata(stale);
    EXPECT_EQ(replaced.record_count(), 1U);
    EXPECT_EQ(replaced.metadata().record_count, 42);
    EXPECT_EQ(replaced.metadata().market_id.text(), "lse");
    EXPECT_EQ(replaced.record_shape(), UniversalDataset::RecordShape::GENERIC);
    std::size_t visited = 0;
    replaced.visit_records([&visited](auto records) { visited += records.size(); });
    EXPECT_EQ(visited, 1U);
    EXPECT_NE(replaced, ds);
    EXPECT_EQ(replaced.with_metadata(ds.metadata()), ds);
}

}  // namespace
}  // namespace tav::storage
