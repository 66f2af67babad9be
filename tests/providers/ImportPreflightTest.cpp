// tests/providers/ImportPreflightTest.cpp
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/ImportPreflight.hpp"

namespace tav::providers::imports {
namespace {

using testing::ImportTempFolder;

//! A preview that needs nothing: confident bid/ask ticks in a known zone.
ImportPreview ready_preview() {
    ImportPreview preview;
    preview.detection.confidence = 0.85;
    preview.imported_symbol = "eurusd";
    preview.timeframe = "Tick";
    preview.timezone = {ImportTimezoneMode::UTC, "UTC", "", empty_metadata()};
    preview.start_datetime = ImportDateTime{core::LocalTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}
                                                                .time_since_epoch()},
                                            std::nullopt};
    preview.end_datetime = preview.start_datetime;
    preview.metadata = core::Json{
        {"data_shape", "tick_bid_ask"},
        {"mapped_columns", {{"timestamp", "Time"}, {"bid", "Bid"}, {"ask", "Ask"}}},
        {"sample_rows", core::Json::array({core::Json::object()})},
        {"parsed_timestamps", core::Json::array({""})},
    };
    return preview;
}

TEST(ImportPreflightTest, FastPathNeedsConfidenceNoAmbiguityAndNothingMissing) {
    struct Case {
        const char* label;
        double confidence;
        std::vector<std::string> warnings;
        bool mapping_required;
        bool fast;
    };
    const Case cases[] = {
        {"at the threshold", 0.85, {}, false, true},
        {"just below", 0.849, {}, false, false},
        {"an ambiguity warning", 0.99, {"Date order is AMBIGUOUS and requires confirmation."}, false, false},
        {"several symbols", 0.99, {"Multiple Symbols were detected."}, false, false},
        {"several exchanges", 0.99, {"multiple exchanges were detected"}, false, false},
        {"partitioning", 0.99, {"Confirm import Partitioning."}, false, false},
        {"a harmless warning", 0.99, {"Exchange could not be inferred and requires confirmation."}, false, true},
        {"mapping required", 0.99, {}, true, false},
    };
    for (const auto& c : cases) {
        ImportPreview preview = ready_preview();
        preview.detection.confidence = c.confidence;
        preview.warnings = c.warnings;
        preview.detection.metadata["mapping_required"] = c.mapping_required;
        const ImportPreflight preflight = build_import_preflight(preview);
        EXPECT_TRUE(preflight.ready()) << c.label;
        EXPECT_EQ(preflight.use_fast_path, c.fast) << c.label;
        EXPECT_EQ(preflight.warnings, c.warnings) << c.label;
    }
}

TEST(ImportPreflightTest, MissingFieldsFollowSymbolTimeframeZoneAndTheShapesRoles) {
    struct Case {
        const char* label;
        std::string shape;
        core::Json mapped;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"ohlcv without high and low", "ohlcv", {{"timestamp", "Date"}, {"open", "Open"}, {"close", "Close"}},
         {"High mapping", "Low mapping"}},
        {"bid/ask with nothing mapped", "tick_bid_ask", core::Json::object(),
         {"Ask mapping", "Bid mapping", "Timestamp mapping"}},
        {"empty columns do not count", "tick_last", {{"timestamp", "T"}, {"last", ""}}, {"Last mapping"}},
        {"unknown shape needs a timestamp", "", core::Json::object(), {"Timestamp mapping"}},
    };
    for (const auto& c : cases) {
        ImportPreview preview = ready_preview();
        preview.metadata["data_shape"] = c.shape;
        preview.metadata["mapped_columns"] = c.mapped;
        EXPECT_EQ(build_import_preflight(preview).missing_fields, c.missing) << c.label;
    }

    ImportPreview nothing = ready_preview();
    nothing.imported_symbol = " ";
    nothing.timeframe = "";
    nothing.timezone = {};
    ImportOptions options;
    options.timeframe = "";
    EXPECT_EQ(build_import_preflight(nothing, options).missing_fields,
              (std::vector<std::string>{"Symbol", "Timeframe", "Timezone"}));

    // The mapping of the preview is turned into roles; a key that is no role refuses the preflight.
    ImportPreview bad = ready_preview();
    bad.metadata["mapped_columns"] = {{"price", "P"}};
    EXPECT_THROW((void)build_import_preflight(bad), core::ValueError);
}

TEST(ImportPreflightTest, SeparateDateAndTimeColumnsCountAsTheTimestamp) {
    ImportTempFolder folder;
    const CSVImportAdapter adapter;
    const auto source = ImportSource::from_path(
        folder.write("DAX_1m.csv", "Date,Time,Open,High,Low,Close,Volume\n2024-01-02,09:00,1,2,0.5,1.5,10\n"
                                   "2024-01-02,09:01,1,2,0.5,1.5,10\n"));
    ImportOptions options;
    options.symbol_id = "DAX";
    options.timezone = {ImportTimezoneMode::EXCHANGE_TIME, "Europe/Berlin", "", empty_metadata()};
    const ImportPreflight preflight = build_import_preflight(adapter.preview(source, options), options);
    EXPECT_TRUE(preflight.ready()) << preflight.missing_fields.front();
    EXPECT_TRUE(preflight.use_fast_path);
    EXPECT_EQ(preflight.options.column_mapping.column_for("date"), "Date");
    EXPECT_EQ(preflight.options.column_mapping.column_for("time"), "Time");
    // The resolved options import with the combined timestamp, one candle per minute.
    EXPECT_EQ(adapter.import_data(source, preflight.options, {}, nullptr).dataset.record_count(), 2u);
}

TEST(ImportPreflightTest, ResolvedOptionsCarryTheFoundValuesAndDropPreviewOnlyKeys) {
    ImportPreview preview = ready_preview();
    preview.market_id = core::MarketId::FOREX;
    preview.provider_id = "csv";
    preview.metadata["normalized_symbol"] = " gbpusd ";
    ImportOptions options;
    options.metadata = {{"invalid_row_policy", "reject"}, {"data_shape", "ohlc"}};
    options.timeframe = "M15";

    const ImportOptions resolved = build_import_preflight(preview, options).options;
    EXPECT_EQ(resolved.symbol_id, "GBPUSD");
    EXPECT_EQ(resolved.imported_symbol, "EURUSD");
    EXPECT_EQ(resolved.timeframe, "TICK");  // the preview's, upper-cased
    EXPECT_EQ(resolved.market_id, core::MarketId::FOREX);
    EXPECT_EQ(resolved.provider_id, "csv");
    EXPECT_EQ(resolved.column_mapping.column_for("bid"), "Bid");
    const core::Json& meta = resolved.metadata;
    EXPECT_EQ(meta["invalid_row_policy"], "reject");
    EXPECT_EQ(meta["data_shape"], "tick_bid_ask");  // the preview's value wins
    EXPECT_EQ(meta["explicit_timeframe"], true);
    EXPECT_EQ(meta["require_explicit_timezone"], true);
    EXPECT_EQ(meta["market_identity"], "");
    for (const char* key : {"sample_rows", "parsed_timestamps", "mapped_columns", "mapped_custom_fields"}) {
        EXPECT_FALSE(meta.contains(key)) << key;
    }

    options.metadata["explicit_timeframe"] = true;
    EXPECT_EQ(build_import_preflight(preview, options).options.timeframe, "M15");
}

TEST(ImportPreflightTest, ZonesAreValidatedAndIndianOffsetsNormalised) {
    struct Case {
        const char* label;
        core::MarketId market;
        std::string timeframe;
        ImportTimezoneResolution zone;
        bool zone_missing;
        std::string resolved_name;
    };
    const auto zone = [](ImportTimezoneMode mode, std::string name) {
        return ImportTimezoneResolution{mode, std::move(name), "", empty_metadata()};
    };
    using M = ImportTimezoneMode;
    const Case cases[] = {
        {"daily needs no zone", core::MarketId::FOREX, "d1", zone(M::UNKNOWN, ""), false, ""},
        {"a database zone", core::MarketId::FOREX, "M5", zone(M::PROVIDER_TIME, "Asia/Kolkata"), false, "Asia/Kolkata"},
        {"an unknown zone name", core::MarketId::FOREX, "M5", zone(M::PROVIDER_TIME, "Mars/Olympus"), true,
         "Mars/Olympus"},
        {"a name without a decision", core::MarketId::FOREX, "M5", zone(M::UNKNOWN, "UTC"), true, "UTC"},
        {"an offset outside India", core::MarketId::FOREX, "M5", zone(M::PROVIDER_TIME, "+05:30"), true, "+05:30"},
        {"an Indian offset", core::MarketId::NSE, "M5", zone(M::PROVIDER_TIME, " UTC +05:30 "), false, "Asia/Kolkata"},
    };
    for (const auto& c : cases) {
        ImportPreview preview = ready_preview();
        preview.market_id = c.market;
        preview.timeframe = c.timeframe;
        preview.timezone = c.zone;
        const ImportPreflight preflight = build_import_preflight(preview);
        const bool missing = std::find(preflight.missing_fields.begin(), preflight.missing_fields.end(),
                                       "Timezone") != preflight.missing_fields.end();
        EXPECT_EQ(missing, c.zone_missing) << c.label;
        EXPECT_EQ(preflight.options.timezone.timezone_name, c.resolved_name) << c.label;
    }
    const auto normalized = normalize_import_timezone(zone(M::PROVIDER_TIME, " UTC +05:30 "), "India");
    EXPECT_EQ(normalized.mode, M::EXCHANGE_TIME);
    EXPECT_EQ(normalized.source_description, "Indian-market timezone normalized before import.");
    EXPECT_EQ(normalized.metadata, (core::Json{{"offset_aware", true}, {"normalized_from", "UTC +05:30"}}));
}

}  // namespace
}  // namespace tav::providers::imports
