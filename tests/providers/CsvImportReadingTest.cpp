// tests/providers/CsvImportReadingTest.cpp
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/Errors.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/CsvRecordValidation.hpp"
#include "providers/imports/CsvTable.hpp"
#include "providers/imports/CsvTimestampParsing.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportSession.hpp"

namespace tav::providers::imports {
namespace {

using testing::import_fixture;
using testing::ImportTempFolder;

ImportOptions options_with(core::Json metadata, std::string timeframe = "M1") {
    ImportOptions options;
    options.metadata = std::move(metadata);
    options.timeframe = std::move(timeframe);
    return options;
}

std::vector<std::string> parsed_texts(const std::vector<std::string>& values, const core::Json& metadata) {
    std::vector<std::string> out;
    const auto options = TimestampParseOptions::from_options(options_with(metadata));
    for (const auto& value : parse_datetime_values(values, options)) {
        out.push_back(value ? value->iso_text() : "");
    }
    return out;
}

TEST(CsvTimestampParsingTest, TheFirstApplicableRuleReadsTheWholeColumn) {
    struct Case {
        const char* label;
        std::vector<std::string> values;
        core::Json metadata;
        std::vector<std::string> expected;
    };
    const core::Json none = core::Json::object();
    const Case cases[] = {
        // Epoch numbers are instants: UTC, whatever zone the file is said to be in.
        {"epoch seconds", {"1704067200", "1704067260"}, none,
         {"2024-01-01T00:00:00+00:00", "2024-01-01T00:01:00+00:00"}},
        {"epoch milliseconds by magnitude", {"1704067200000"}, none, {"2024-01-01T00:00:00+00:00"}},
        {"epoch microseconds by magnitude", {"1704067200000001"}, none, {"2024-01-01T00:00:00.000001+00:00"}},
        {"configured unit", {"1704067200"}, {{"unix_unit", "Milliseconds"}}, {"1970-01-20T17:21:07.200000+00:00"}},
        {"a bare date number is epoch seconds", {"20240102"}, none, {"1970-08-23T06:15:02+00:00"}},
        {"an explicit format wins over the epoch rule", {"20240102", "x2024"}, {{"timestamp_format", "%Y%m%d"}},
         {"2024-01-02T00:00:00", ""}},
        {"format with fraction and offset", {"02.01.2024 09:30:15.250 +0530", "02.01.2024 09:30:16.5 -04:00"},
         {{"timestamp_format", "%d.%m.%Y %H:%M:%S.%f %z"}},
         {"2024-01-02T09:30:15.250000+05:30", "2024-01-02T09:30:16.500000-04:00"}},
        {"one blank cell stops the epoch rule", {"1704067200", ""}, none, {"", ""}},
        {"compact ticks keep milliseconds", {"20240102 093015250", "20240102  235959999"}, none,
         {"2024-01-02T09:30:15.250000", "2024-01-02T23:59:59.999000"}},
        {"month first by default", {"03/04/2024 10:00"}, none, {"2024-03-04T10:00:00"}},
        {"day first when asked", {"03/04/2024 10:00"}, {{"date_order", "Day-Month-Year"}}, {"2024-04-03T10:00:00"}},
        {"a day above 12 decides", {"13/04/2024"}, none, {"2024-04-13T00:00:00"}},
        {"dotted dates are day first", {"02.01.2024 09:00", "3.4.24"}, none,
         {"2024-01-02T09:00:00", "2024-04-03T00:00:00"}},
        {"a chosen month-first order holds for dotted dates", {"02.01.2024 09:00", "13.01.2024"},
         {{"date_order", "Month-Day-Year"}}, {"2024-02-01T09:00:00", "2024-01-13T00:00:00"}},
        {"each value keeps its offset, microseconds kept",
         {"2024-01-02T09:30:00+05:30", "2024-01-02 09:30:00.123456-04:00", "2024-01-02T09:30:00Z"}, none,
         {"2024-01-02T09:30:00+05:30", "2024-01-02T09:30:00.123456-04:00", "2024-01-02T09:30:00+00:00"}},
        {"month names and a meridiem", {"02 Jan 2024", "Jan 2, 2024 9:30 PM", "2-Feb-24 13:05:00"}, none,
         {"2024-01-02T00:00:00", "2024-01-02T21:30:00", "2024-02-02T13:05:00"}},
        {"unparseable values are missing", {"2024-01-02", "soon", "2024-02-30"}, none,
         {"2024-01-02T00:00:00", "", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed_texts(c.values, c.metadata), c.expected) << c.label;
    }
}

TEST(CsvTimestampParsingTest, ZoneTextAndTheExplicitZoneRule) {
    const auto aware = parse_datetime_values({"", "2024-01-02T09:30:00+05:30"}, {});
    const auto naive = parse_datetime_values({"2024-01-02T09:30:00"}, {});
    EXPECT_EQ(timestamp_timezone_name(aware), "UTC+05:30");
    EXPECT_EQ(timestamp_timezone_name(parse_datetime_values({"2024-01-02T09:30:00-00:00"}, {})), "UTC");
    EXPECT_EQ(timestamp_timezone_name(naive), "");
    const auto provider = timezone_resolution(aware, {});
    EXPECT_EQ(provider.mode, ImportTimezoneMode::PROVIDER_TIME);
    EXPECT_EQ(provider.timezone_name, "UTC+05:30");
    EXPECT_EQ(provider.metadata, (core::Json{{"offset_aware", true}}));
    EXPECT_EQ(timezone_resolution(naive, {}).mode, ImportTimezoneMode::UNKNOWN);

    struct Case {
        const char* timeframe;
        bool required;
        bool zone_configured;
        const std::vector<std::optional<ImportDateTime>>* timestamps;
        bool fails;
    };
    const Case cases[] = {
        {"D1", true, false, &naive, false}, {" 1wk ", true, false, &naive, false},
        {"M5", true, false, &naive, true},  {"M5", true, true, &naive, false},
        {"M5", true, false, &aware, false}, {"M5", false, false, &naive, false},
    };
    for (const auto& c : cases) {
        ImportOptions options = options_with({{"require_explicit_timezone", c.required}}, c.timeframe);
        if (c.zone_configured) {
            options.timezone = {ImportTimezoneMode::EXCHANGE_TIME, "Asia/Kolkata", "", empty_metadata()};
        }
        SCOPED_TRACE(c.timeframe);
        if (c.fails) {
            try {
                require_timezone_if_configured(*c.timestamps, options);
                ADD_FAILURE() << "naive intraday times passed without a zone";
            } catch (const ImportWorkflowError& error) {
                EXPECT_EQ(error.category(), ImportErrorCategory::TIMEZONE_REQUIRED);
                EXPECT_STREQ(error.what(), "Naive intraday timestamps require an explicit source timezone.");
            }
        } else {
            EXPECT_NO_THROW(require_timezone_if_configured(*c.timestamps, options));
        }
    }
}

// The preview's total row count scans line ends when no field can be quoted;
// it must count what the row cursor reads, line for line.
TEST(CsvTableTest, RowCountAgreesWithTheRowCursor) {
    const auto cursor_count = [](std::string_view text, const CsvLayout& layout) {
        CsvRowCursor cursor(text, layout);
        std::int64_t count = 0;
        while (cursor.next()) {
            ++count;
        }
        return count;
    };
    const CsvLayout header{',', 0, true, {}};
    const CsvLayout headerless{',', 0, false, {"Column 1", "Column 2"}};
    const CsvLayout third_line{',', 2, true, {}};
    const CsvLayout tabs{'\t', 0, true, {}};
    const struct {
        std::string text;
        std::int64_t rows;  // with a header on the first line
    } cases[] = {
        {"", 0},
        {"a,b", 0},
        {"a,b\n1,2\n3,4\n", 2},
        {"a,b\n1,2\n3,4", 2},
        {"a,b\r\n1,2\r\n\r\n3,4\r\n", 2},
        {"a,b\r1,2\r3,4", 2},
        {"a,b\n\r1,2\r\n\n\r\r\n3,4\n", 2},
        {"\n\n  \n , ,\t\na,b\n1,2\n", 1},
        {"a,b\n,,,\n \t\f\v, \n1,2\n ,x\n", 2},
        {"\xEF\xBB\xBF" "a,b\n1,2\n", 1},
        {"x\ny\na,b\n1,2\n\n3,4\n", 4},
        {"a\tb\n1\t2\n\t\t\n3\t4\n", 2},
        {"a,b\n\"1\n2\",3\n4,5\n", 2},
        {"a,b\n1,\"\"\n, \"\"\n2,x\"y\n", 3},
        {std::string("a,b\n1,2\r\n\x00,3\n", 13), 2},
    };
    for (const auto& c : cases) {
        for (const CsvLayout* layout : {&header, &headerless, &third_line, &tabs}) {
            SCOPED_TRACE(::testing::PrintToString(c.text) + " header row " + std::to_string(layout->header_row_index) +
                         (layout->has_header ? "" : " headerless") + (layout->delimiter == '\t' ? " tabs" : ""));
            EXPECT_EQ(count_data_rows(c.text, *layout), cursor_count(c.text, *layout));
        }
        EXPECT_EQ(count_data_rows(c.text, header), c.rows) << ::testing::PrintToString(c.text);
    }
}

TEST(CsvTableTest, CellsMissingMarkersAndNumbers) {
    for (const char* missing : {"", "  ", "NA", "n/a", "NaN", "null", "None", "#N/A"}) {
        EXPECT_TRUE(is_missing_cell(missing)) << missing;
        EXPECT_FALSE(parse_float_cell(missing)) << missing;
    }
    EXPECT_EQ(parse_float_cell("1,5"), 1.5);
    EXPECT_EQ(parse_float_cell("1 234,5"), 1234.5);
    EXPECT_EQ(parse_float_cell("-2e3"), -2000.0);
    EXPECT_FALSE(parse_float_cell("1,234.5"));
    EXPECT_FALSE(parse_float_cell("1.234,5"));
    EXPECT_TRUE(std::isinf(*parse_float_cell("-Infinity")));
    EXPECT_EQ(clean_value("  x "), "x");
    EXPECT_EQ(clean_value("N/A"), "");
}

class CsvImportTest : public ::testing::Test {
protected:
    ImportAdapterResult import_text(const std::string& name, const std::string& text,
                                    const ImportOptions& options = {}) {
        return adapter.import_data(ImportSource::from_path(folder.write(name, text)), options, {}, nullptr);
    }

    //! The message of the error `import_text` throws, or "" when it succeeds.
    template <typename Error = core::Error>
    std::string import_error(const std::string& text, const ImportOptions& options = {}) {
        try {
            (void)import_text("data.csv", text, options);
        } catch (const Error& error) {
            return error.what();
        }
        return {};
    }

    ImportTempFolder folder;
    CSVImportAdapter adapter;
};

TEST_F(CsvImportTest, TickRowsAreValidatedOneByOne) {
    const std::string text =
        "timestamp, bid, ask, volume\n"
        "2024-01-02T09:30:00,1.1000,1.1000,2\n"   // ask equal to bid: kept
        "2024-01-02T09:30:01,1.1002,1.1001,1\n"   // ask below bid
        "2024-01-02T09:30:02,1.1000,1.1003,\n"    // missing volume: 0
        "2024-01-02T09:30:03,inf,1.1003,1\n"      // not finite
        "2024-01-02T09:30:04,1.1000,1.1003,-1\n"  // negative volume
        "not a time,1.1000,1.1003,1\n"            // no timestamp
        "2024-01-02T09:30:06,NA,1.1003,1\n"       // missing bid
        "2024-01-02T09:30:07,\"1,1004\",1.1006,3\n";
    const ImportAdapterResult result = import_text("EURUSD_tick.csv", text);
    const auto records = result.dataset.tick_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].ask, records[0].bid);
    EXPECT_EQ(records[1].volume, 0.0);
    EXPECT_EQ(records[2].bid, 1.1004);
    EXPECT_EQ(result.statistics["rows_read"], 8);
    EXPECT_EQ(result.statistics["rows_rejected"], 5);
    EXPECT_EQ(result.statistics["validation_result"], "passed_with_warnings");
    EXPECT_EQ(result.provider_symbol, "EURUSD");
    EXPECT_EQ(result.start_datetime.iso_text(), "2024-01-02T09:30:00");
    EXPECT_EQ(result.end_datetime.iso_text(), "2024-01-02T09:30:07");
}

TEST_F(CsvImportTest, CandleRowsNeedConsistentPrices) {
    const std::string text =
        "Datetime,Open,High,Low,Close,Volume\n"
        "2024-01-02 09:00,0,0,0,0,0\n"            // zero prices: kept
        "2024-01-02 09:01,10,10.5,9.5,11,1\n"     // high below close
        "2024-01-02 09:02,10,10.5,10.2,10.1,1\n"  // low above close
        "2024-01-02 09:03,\"1.234,5\",1240,1230,1235,1\n"  // no value
        "2024-01-02 09:04,\"1234,5\",1240,1230,1235,1\n";
    const auto result = import_text("NIFTY_1min.csv", text);
    EXPECT_EQ(result.data_type, AcquisitionDataType::CANDLE);
    EXPECT_EQ(result.dataset.record_count(), 2u);
    EXPECT_EQ(result.statistics["rows_rejected"], 3);
    EXPECT_EQ(result.dataset.metadata().data_type.text(), "ohlcv");
    EXPECT_EQ(result.statistics["detected_schema"], result.dataset.schema().schema_id);
}

TEST_F(CsvImportTest, DuplicatesAreDroppedOrRefusedAndTheRowPolicyApplies) {
    const std::string header = "timestamp,bid,ask\n";
    const auto exact = import_text("d.csv", header +
                                                "2024-01-02T09:30:01,1.2,1.3\n"
                                                "2024-01-02T09:30:00,1.1,1.2\n"
                                                "2024-01-02T09:30:00,1.1,1.2\n");
    EXPECT_EQ(exact.dataset.record_count(), 2u);
    EXPECT_EQ(exact.statistics["exact_duplicates"], 1);
    EXPECT_EQ(exact.start_datetime.iso_text(), "2024-01-02T09:30:00");  // sorted

    try {
        (void)import_text("c.csv", header + "2024-01-02T09:30:00.5+00:00,1.1,1.2\n2024-01-02T09:30:00.5Z,1.1,1.3\n");
        ADD_FAILURE() << "a conflict was imported";
    } catch (const ImportWorkflowError& error) {
        EXPECT_EQ(error.category(), ImportErrorCategory::CONFLICTING_DUPLICATE);
        EXPECT_STREQ(error.what(), "Conflicting records share timestamp 2024-01-02T09:30:00.500000+00:00.");
    }

    std::string hundred = header;
    for (int i = 0; i < 100; ++i) {
        hundred += "2024-01-02T09:" + std::to_string(10 + i / 60) + ":" + (i % 60 < 10 ? "0" : "") +
                   std::to_string(i % 60) + (i == 42 ? ",1.2,1.1\n" : ",1.1,1.2\n");
    }
    EXPECT_EQ(import_error<ImportWorkflowError>(hundred, options_with({{"invalid_row_policy", " Reject "}})),
              "CSV validation rejected 1 of 100 rows.");
    const auto skipped = import_text("s.csv", hundred, options_with({{"invalid_row_policy", "skip"}}));
    EXPECT_EQ(skipped.dataset.record_count(), 99u);
    EXPECT_EQ(skipped.statistics["validation_result"], "passed_with_warnings");
}

//! Thirty 2024 daily candles with the given rows put in after the third.
std::string daily_candles_with(const std::vector<std::string>& strays) {
    std::string text = "Date,Open,High,Low,Close,Volume\n";
    for (int day = 1; day <= 30; ++day) {
        text += std::string("2024-01-") + (day < 10 ? "0" : "") + std::to_string(day) + ",100,101,99,100.5,5\n";
        if (day == 3) {
            for (const auto& stray : strays) text += stray + "\n";
        }
    }
    return text;
}

TEST_F(CsvImportTest, BrokenPricesAndRowsDatedFarFromTheRestAreRefusedAndNamed) {
    const std::string text = daily_candles_with({
        "1900-01-04,100,101,99,100.5,5",              // row 4: a century before the rest
        "2024-02-01,1e308,1e308,99,100,5",            // row 5: no market quotes this
        "2024-02-02,100,inf,99,100,5",                // row 6: not finite
        "2024-02-03,100,101,99,100.5,2147483647",     // row 7: the 32-bit filler is no volume
        "2198-01-01,100,101,99,100.5,5",              // row 8: far in the future
    });
    const auto result = import_text("SP500_daily.csv", text);
    const auto records = result.dataset.ohlc_records();
    ASSERT_EQ(records.size(), 31u);
    EXPECT_EQ(result.start_datetime.iso_text(), "2024-01-01T00:00:00");
    EXPECT_EQ(result.end_datetime.iso_text(), "2024-02-03T00:00:00");
    EXPECT_EQ(records.back().volume, 0.0);
    EXPECT_EQ(result.statistics["rows_read"], 35);
    EXPECT_EQ(result.statistics["rows_rejected"], 4);
    EXPECT_EQ(result.statistics["rows_far_outside"], 2);
    EXPECT_EQ(result.statistics["first_far_row"], 4);
    EXPECT_EQ(result.statistics["first_rejected_row"], 5);
    EXPECT_EQ(skipped_rows_warning(result.statistics),
              "Skipped 2 of 35 rows that could not be read; the first is row 5, which has an open price no market "
              "quotes: 2024-02-01,1e308,1e308,99,100,5. "
              "Skipped 2 of 35 rows dated far outside the file's other rows (2024-01-01 to 2024-02-03); the first is "
              "row 4: 1900-01-04,100,101,99,100.5,5.");
    EXPECT_EQ(import_error<ImportWorkflowError>(text, options_with({{"invalid_row_policy", "reject"}}, "D1")),
              "CSV validation rejected 4 of 35 rows.");

    // A file that spans decades on purpose keeps every row, as does a file too short to judge.
    std::string history = "Date,Open,High,Low,Close\n";
    for (int year = 1928; year <= 2024; year += 4) {
        history += std::to_string(year) + "-03-01,10,11,9,10\n";
    }
    EXPECT_EQ(import_text("DJI_daily.csv", history).dataset.record_count(), 25u);
    EXPECT_EQ(import_text("short.csv", "Date,Open,High,Low,Close\n1900-01-02,1,1,1,1\n2024-01-02,1,1,1,1\n")
                  .dataset.record_count(),
              2u);
}

TEST_F(CsvImportTest, ThePreviewAndThePreflightSeeWhatTheImportWillRefuse) {
    const auto source = ImportSource::from_path(folder.write(
        "SP500_daily.csv", daily_candles_with({"1900-01-04,100,101,99,100.5,5", "2024-02-01,1e308,1e308,99,100,5"})));
    const ImportPreview preview = adapter.preview(source, {});
    ASSERT_TRUE(preview.start_datetime);
    EXPECT_EQ(preview.start_datetime->iso_text(), "2024-01-01T00:00:00");
    EXPECT_EQ(preview.end_datetime->iso_text(), "2024-01-30T00:00:00");
    EXPECT_EQ(preview.metadata.value("refused_sample_rows", 0), 2);
    EXPECT_EQ(preview.metadata.value("first_refused_row", 0), 4);
    EXPECT_NE(std::find(preview.warnings.begin(), preview.warnings.end(),
                        "2 of the 32 sampled rows cannot be imported (the first, row 4, has a time far from the "
                        "file's other rows): 1900-01-04,100,101,99,100.5,5."),
              preview.warnings.end());
    // Skipped rows are a warning; rows that would fail the import are missing.
    ImportOptions zone;
    zone.timezone = {ImportTimezoneMode::PROVIDER_TIME, "UTC", "", empty_metadata()};
    EXPECT_TRUE(build_import_preflight(preview, zone).missing_fields.empty());
    EXPECT_EQ(build_import_preflight(preview, options_with({{"invalid_row_policy", "reject"}})).missing_fields,
              std::vector<std::string>{"Valid rows"});

    // No time the rows could give: nothing the confirmation may call ready.
    const ImportPreview timeless = adapter.preview(
        ImportSource::from_path(folder.write("EURUSD_ticks.csv", "timestamp,bid,ask\nsoon,1.1,1.2\nlater,1.1,1.2\n")),
        zone);
    EXPECT_FALSE(timeless.start_datetime);
    EXPECT_EQ(build_import_preflight(timeless, zone).missing_fields, std::vector<std::string>{"Readable timestamps"});
}

TEST_F(CsvImportTest, RefusalsNameWhatIsMissing) {
    ImportOptions mapped;
    mapped.column_mapping.set_role(ImportColumnRole::TIMESTAMP, "timestamp");
    mapped.column_mapping.set_role(ImportColumnRole::BID, "price");
    mapped.column_mapping.set_role(ImportColumnRole::ASK, "price");
    const std::string last = "timestamp,price,volume\n2024-01-02T09:30:00,101.5,3\n";
    EXPECT_EQ(import_error<ImportMappingRequired>(last, mapped),
              "Last-price ticks were detected. They cannot be converted into bid/ask ticks without an explicit "
              "supported policy.");
    EXPECT_EQ(import_error("alpha,bid,ask\n1,2,3\n"), "CSV import requires at least one valid timestamp.");
    EXPECT_EQ(import_error("timestamp,bid,ask\n"), "The selected file has column names but no data rows.");
    EXPECT_EQ(import_error("timestamp,bid,ask\n2024-01-02,x,y\n"), "CSV tick import produced no valid records.");
    EXPECT_EQ(import_error("timestamp,open,high,low,close\n2024-01-02,1,0,2,1\n"),
              "CSV OHLC import produced no valid records.");
    ImportOptions candle;
    candle.data_type = AcquisitionDataType::CANDLE;
    EXPECT_EQ(import_error("timestamp,open,volume\n2024-01-02,1,2\n", candle),
              "CSV OHLC import requires open, high, low, and close columns.");
    EXPECT_EQ(import_error("timestamp,volume\n2024-01-02,1\n"), "CSV tick import requires bid and ask columns.");
    EXPECT_EQ(import_error<ImportWorkflowError>(
                  "timestamp,bid,ask\n2024-01-02T09:00:00+01:00,1,2\n2024-01-02T09:01:00,1,2\n"),
              "CSV timestamps mix values with and without a UTC offset.");
    EXPECT_EQ(import_error<ImportWorkflowError>("timestamp,bid,ask\n2024-01-02T09:00:00,1,2\n",
                                                options_with({{"require_explicit_timezone", true}}, "Tick")),
              "Naive intraday timestamps require an explicit source timezone.");
}

TEST_F(CsvImportTest, CancellationIsAskedBeforeReadingAndEvery2048Records) {
    //! Cancels on its `limit`-th question.
    class CountingToken final : public core::CancellationToken {
    public:
        explicit CountingToken(int limit) : limit_(limit) {}
        [[nodiscard]] bool is_cancelled() const noexcept override { return ++asked_ >= limit_; }
        mutable int asked_ = 0;
        int limit_;
    };
    std::string text = "timestamp,bid,ask\n";
    for (int i = 0; i < 5000; ++i) {
        text += std::to_string(1704067200 + i) + ",1.1,1.2\n";
    }
    const auto source = ImportSource::from_path(folder.write("many.csv", text));
    CountingToken never(1000);
    EXPECT_EQ(adapter.import_data(source, {}, {}, &never).dataset.record_count(), 5000u);
    EXPECT_EQ(never.asked_, 5);  // before and after reading, at 0, 2048 and 4096 records
    CountingToken fourth(4);
    EXPECT_THROW((void)adapter.import_data(source, {}, {}, &fourth), ImportCancelled);
}

TEST_F(CsvImportTest, TheDatasetCarriesIdentityVolumeKeysAndProvenance) {
    ImportOptions options = options_with({{"source_symbol", "EUR/USD"}, {"provider_maturity", "beta"}});
    options.market_id = core::MarketId::FOREX;
    std::vector<core::Json> progress;
    const auto result = adapter.import_data(
        ImportSource::from_path(folder.write("eurusd_ticks.csv", "timestamp,bid,ask,volume,tick_volume\n"
                                                                 "2024-01-02T09:30:00+02:00,1.1,1.2,5,9\n")),
        options, [&](const core::Json& update) { progress.push_back(update); }, nullptr);
    const storage::DatasetMetadata& meta = result.dataset.metadata();
    EXPECT_EQ(meta.provider_id, "csv");
    EXPECT_EQ(meta.symbol_id, "EURUSD");
    EXPECT_EQ(meta.market_id.text(), "forex");
    EXPECT_EQ(meta.timezone_name, "UTC+02:00");
    EXPECT_EQ(meta.data_type.text(), "tick");
    ASSERT_TRUE(meta.source.has_value());
    EXPECT_EQ(meta.source->adapter_id, "csv");
    EXPECT_EQ(meta.source->format_id, "csv");
    EXPECT_EQ(meta.source->metadata.at("source_symbol"), "EUR/USD");
    EXPECT_EQ(meta.metadata.at("volume_source_field"), "volume");
    EXPECT_EQ(meta.metadata.at("volume_semantics"), "derived_activity");
    EXPECT_EQ(meta.metadata.at("volume_quality"), "unknown");
    EXPECT_EQ(meta.metadata.at("adjustment_policy"), "raw");
    EXPECT_EQ(result.dataset.source_metadata().at("provider_maturity"), "beta");
    EXPECT_EQ(result.start_datetime.iso_text(), "2024-01-02T07:30:00+00:00");
    EXPECT_EQ(result.dataset.tick_records().front().volume, 5.0);  // the volume column, as the metadata says
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0]["stage"], "importing");
    EXPECT_EQ(progress[0]["percent"], 100);
    EXPECT_EQ(progress[0]["rows"], 1);
    EXPECT_EQ(result.metadata["data_shape"], "tick_bid_ask");

    const auto tick_volume_only = import_text("t.csv", "timestamp,bid,ask,ticks\n2024-01-02,1.1,1.2,4\n");
    EXPECT_EQ(tick_volume_only.dataset.metadata().metadata.at("volume_semantics"), "tick_volume");
    EXPECT_EQ(tick_volume_only.dataset.metadata().timezone_name, "UTC");

    // Side volumes without a volume column are added; a blank side counts 0, a broken one refuses its row.
    const auto sides = import_text("s.csv", "Gmt time,Ask,Bid,AskVolume,BidVolume\n"
                                            "04.02.2019 00:00:00.262,1.2,1.1,1.5,0.75\n"
                                            "04.02.2019 00:00:01.000,1.2,1.1,,2\n"
                                            "04.02.2019 00:00:02.000,1.2,1.1,-1,2\n");
    const storage::MetadataMap& side_keys = sides.dataset.metadata().metadata;
    EXPECT_EQ(side_keys.at("volume_semantics"), "derived_activity");
    EXPECT_EQ(side_keys.at("volume_source_field"), "AskVolume+BidVolume");
    ASSERT_EQ(sides.dataset.tick_records().size(), 2u);
    EXPECT_EQ(sides.dataset.tick_records()[0].volume, 2.25);
    EXPECT_EQ(sides.dataset.tick_records()[1].volume, 2.0);
    EXPECT_EQ(sides.statistics["first_rejected_reason"], "a volume that cannot be used");
}

TEST_F(CsvImportTest, SeparateDateAndTimeColumnsImportAsOneTimestamp) {
    // The cp1252 export with title lines: every minute of the day is its own candle.
    const auto result = adapter.import_data(ImportSource::from_path(import_fixture("DAX_M1_export.csv")), {}, {},
                                            nullptr);
    EXPECT_EQ(result.dataset.record_count(), 40u);
    EXPECT_EQ(result.start_datetime.iso_text(), "2024-01-02T09:00:00");
    EXPECT_EQ(result.end_datetime.iso_text(), "2024-01-02T09:39:00");
    // Blank lines above a headerless file: rows start where detection saw them.
    const auto ticks = import_text("h.csv", "\n\n20240102 093015250,1.1,1.2\n\n20240102 093016250,1.1,1.1\n");
    EXPECT_EQ(ticks.dataset.record_count(), 2u);
}

TEST_F(CsvImportTest, PreviewIsBoundedAndPublishesTheMapping) {
    std::string text = "Date,Time,Open,High,Low,Close,Volume\n";
    for (int i = 0; i < 10000; ++i) {
        text += "2024-01-" + std::to_string(2 + i / 1440) + "," + std::to_string(i / 60 % 24) + ":" +
                std::to_string(i % 60 / 10) + std::to_string(i % 10) + ",1,2,0.5,1.5,10\n";
    }
    const auto source = ImportSource::from_path(folder.write("NIFTY_5min.csv", text));
    const ImportPreview preview = adapter.preview(source, {});
    EXPECT_EQ(preview.rows, 250);
    EXPECT_EQ(preview.metadata["sample_row_count"], 250);
    EXPECT_EQ(preview.metadata["total_row_count"], 10000);
    EXPECT_EQ(preview.metadata["sample_rows"].size(), 20u);
    EXPECT_EQ(preview.metadata["sample_rows"][1]["Time"], "0:01");
    EXPECT_EQ(preview.metadata["parsed_timestamps"][1], "2024-01-02 00:01:00");
    EXPECT_EQ(preview.metadata["mapped_custom_fields"], (core::Json{{"date", "Date"}, {"time", "Time"}}));
    EXPECT_FALSE(preview.metadata["mapped_columns"].contains("timestamp"));
    EXPECT_EQ(preview.end_datetime->iso_text(), "2024-01-08T22:39:00") << "the range is the whole file's";
    EXPECT_EQ(preview.timeframe, "M5");
    EXPECT_EQ(preview.data_type, AcquisitionDataType::CANDLE);
    EXPECT_EQ(preview.provider_id, "csv");
    EXPECT_EQ(preview.imported_symbol, "NIFTY");
    EXPECT_EQ(preview.timezone.mode, ImportTimezoneMode::UNKNOWN);
    EXPECT_EQ(preview.warnings,
              (std::vector<std::string>{"Exchange could not be inferred and requires confirmation."}));
    EXPECT_EQ(adapter.preview(source, options_with(core::Json::object(), "H1")).timeframe, "H1");

    EXPECT_THROW((void)adapter.preview(ImportSource::from_path(folder.path()), {}), core::ValueError);
}

TEST_F(CsvImportTest, PreviewIdentityComesFromTheSymbolAndExchangeColumns) {
    const auto one = adapter.preview(
        ImportSource::from_path(folder.write("prices.csv", "Date,Symbol,Close,Open,High,Low\n"
                                                           "2024-01-02,RELIANCE.NS,1,1,1,1\n"
                                                           "2024-01-03,RELIANCE.NS,1,1,1,1\n")),
        {});
    EXPECT_EQ(one.imported_symbol, "RELIANCE.NS");
    EXPECT_EQ(one.metadata["normalized_symbol"], "RELIANCE");
    EXPECT_EQ(one.exchange_id, core::ExchangeId::NSE);
    EXPECT_EQ(one.market_id, core::MarketId::NSE);
    EXPECT_TRUE(one.warnings.empty());

    const auto many = adapter.preview(
        ImportSource::from_path(folder.write("mixed.csv", "timestamp,symbol,exchange,bid,ask\n"
                                                          "2024-01-02T09:30:00+05:30,TCS,NSE,1,2\n"
                                                          "2024-01-02T09:30:01+05:30,INFY,bse,1,2\n")),
        {});
    EXPECT_EQ(many.warnings, (std::vector<std::string>{
                                 "Multiple symbols were detected; confirm multi-symbol import handling.",
                                 "Multiple exchanges were detected; confirm import partitioning.",
                                 "Exchange could not be inferred and requires confirmation.",
                             }));
    EXPECT_EQ(many.timezone.timezone_name, "UTC+05:30");
    EXPECT_EQ(many.imported_symbol, "MIXED");
}

}  // namespace
}  // namespace tav::providers::imports
