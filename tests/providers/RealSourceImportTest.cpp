// tests/providers/RealSourceImportTest.cpp
//
// Files in the shapes traders download them in: HistData bars and ticks in
// New York local time (headerless, ';' for bars), archives of any symbol,
// renamed headerless files, ';' files with decimal commas, Yahoo exports with
// "null" rows and daily files named after nothing but their symbol.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/CsvSampleText.hpp"
#include "providers/imports/HistDataImportAdapter.hpp"
#include "providers/imports/ImportAdapterRegistry.hpp"
#include "providers/imports/ImportMappingChoices.hpp"
#include "core/TimeZones.hpp"
#include "providers/imports/ImportSession.hpp"
#include "providers/market_data_library/ImportFlowText.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::providers::imports {
namespace {

using namespace std::chrono_literals;
namespace chr = std::chrono;
using testing::ImportTempFolder;

core::UtcTime real_source_utc(chr::year_month_day day, chr::hours h, chr::minutes m = chr::minutes{0}) {
    return core::UtcTime{chr::sys_days{day} + h + m};
}

//! HistData's M1 rows: New York wall clock, ';', open high low close, volume 0.
const std::string HISTDATA_M1 =
    "20170101 170000;1.051550;1.051970;1.051550;1.051900;0\n"   // Sunday open, winter (EST)
    "20170106 083000;1.054120;1.056110;1.053900;1.055800;0\n"   // payrolls minute, winter
    "20170702 170000;1.142100;1.142500;1.141900;1.142300;0\n"   // Sunday open, summer (EDT)
    "20170707 083000;1.139800;1.141200;1.139500;1.140900;0\n"   // payrolls minute, summer
    "20171105 013000;1.160500;1.160700;1.160400;1.160600;0\n";  // the repeated autumn hour

//! The same moments as HistData ticks: ',' and milliseconds.
const std::string HISTDATA_TICKS =
    "20170101 170000250,1.051550,1.051970,0\n"
    "20170106 083000000,1.054120,1.054200,0\n"
    "20170702 170000000,1.142100,1.142500,0\n"
    "20170707 083000000,1.139800,1.139900,0\n"
    "20171105 013000000,1.160500,1.160700,0\n";

const std::vector<core::UtcTime> NEW_YORK_MOMENTS_IN_UTC{
    real_source_utc(2017y / 1 / 1, 22h),      real_source_utc(2017y / 1 / 6, 13h, 30min),
    real_source_utc(2017y / 7 / 2, 21h),      real_source_utc(2017y / 7 / 7, 12h, 30min),
    real_source_utc(2017y / 11 / 5, 6h, 30min),
};

std::filesystem::path real_source_zip(const std::filesystem::path& path,
                                      const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot create " << path;
        return path;
    }
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0) << name;
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

std::vector<core::UtcTime> stored_instants(const storage::UniversalDataset& dataset) {
    std::vector<core::UtcTime> out;
    dataset.visit_records([&](auto records) {
        for (const auto& record : records) {
            EXPECT_TRUE(record.timestamp.is_aware());
            out.push_back(record.timestamp.utc());
        }
    });
    return out;
}

TEST(RealSourceImportTest, HistDataBarsAndTicksAreReadOnTheNewYorkClockAndStoredAsUtc) {
    ImportTempFolder folder;
    struct Case {
        const char* label;
        std::filesystem::path path;
        AcquisitionDataType type;
        const char* timeframe;
    };
    const Case cases[] = {
        {"M1 file", folder.write("DAT_ASCII_EURUSD_M1_2017.csv", HISTDATA_M1), AcquisitionDataType::CANDLE, "M1"},
        {"M1 archive",
         real_source_zip(folder.path() / "HISTDATA_COM_ASCII_EURUSD_M1_2017.zip",
                         {{"DAT_ASCII_EURUSD_M1_2017.csv", HISTDATA_M1}, {"DAT_ASCII_EURUSD_M1_2017.txt", "notes"}}),
         AcquisitionDataType::CANDLE, "M1"},
        {"tick file", folder.write("DAT_ASCII_EURUSD_T_201701.csv", HISTDATA_TICKS), AcquisitionDataType::TICK,
         "Tick"},
    };
    const HistDataImportAdapter adapter;
    for (const Case& c : cases) {
        const auto source = ImportSource::from_path(c.path);
        const ImportPreview preview = adapter.preview(source, {});
        EXPECT_EQ(preview.data_type, c.type) << c.label;
        EXPECT_EQ(preview.timeframe, c.timeframe) << c.label;
        EXPECT_EQ(preview.imported_symbol, "EURUSD") << c.label;
        EXPECT_EQ(preview.timezone.timezone_name, "America/New_York") << c.label;
        EXPECT_NE(preview.timezone.source_description.find("New York"), std::string::npos) << c.label;
        ASSERT_TRUE(preview.start_datetime) << c.label;
        EXPECT_EQ(preview.start_datetime->utc(), chr::time_point_cast<chr::microseconds>(NEW_YORK_MOMENTS_IN_UTC.front()) +
                                                     chr::milliseconds{c.type == AcquisitionDataType::TICK ? 250 : 0})
            << c.label;

        const ImportAdapterResult result = adapter.import_data(source, {}, {}, nullptr);
        EXPECT_EQ(result.data_type, c.type) << c.label;
        EXPECT_EQ(result.timeframe, c.timeframe) << c.label;
        EXPECT_EQ(result.dataset.metadata().symbol_id, "EURUSD") << c.label;
        EXPECT_EQ(result.dataset.metadata().timezone_name, "UTC") << c.label;
        std::vector<core::UtcTime> stored = stored_instants(result.dataset);
        for (auto& instant : stored) {
            instant = chr::floor<chr::seconds>(instant);
        }
        EXPECT_EQ(stored, NEW_YORK_MOMENTS_IN_UTC) << c.label;
        if (c.type == AcquisitionDataType::CANDLE) {
            const auto& first = result.dataset.ohlc_records().front();
            EXPECT_DOUBLE_EQ(first.open, 1.05155) << c.label;
            EXPECT_DOUBLE_EQ(first.high, 1.05197) << c.label;
            EXPECT_DOUBLE_EQ(first.low, 1.05155) << c.label;
            EXPECT_DOUBLE_EQ(first.close, 1.0519) << c.label;
        } else {
            EXPECT_DOUBLE_EQ(result.dataset.tick_records().front().ask, 1.05197) << c.label;
        }
    }

    // A zone the caller chose (a fixed offset) still wins over New York.
    ImportOptions fixed;
    fixed.timezone = {ImportTimezoneMode::LOCAL_TIME, "Etc/GMT+5", "", empty_metadata()};
    const ImportAdapterResult standard = adapter.import_data(ImportSource::from_path(cases[0].path), fixed, {}, nullptr);
    EXPECT_EQ(stored_instants(standard.dataset)[2], real_source_utc(2017y / 7 / 2, 22h));
}

TEST(RealSourceImportTest, ArchiveMembersNameTheirSymbolAndMonthsMergeIntoOneDataset) {
    for (const auto& [name, symbol, timeframe] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"DAT_ASCII_XAUUSD_M1_201701.csv", "XAUUSD", "M1"},
             {"HISTDATA_COM_ASCII_SPXUSD_M1_2017/DAT_ASCII_SPXUSD_M1_2017.csv", "SPXUSD", "M1"},
             {"DAT_ASCII_EURSEK_T_201903.csv", "EURSEK", "Tick"},
             {"dat_ascii_xagusd_h1_2020.csv", "XAGUSD", "H1"},
         }) {
        const auto parsed = HistDataImportAdapter::histdata_name(name);
        ASSERT_TRUE(parsed) << name;
        EXPECT_EQ(parsed->symbol, symbol) << name;
        EXPECT_EQ(parsed->timeframe, timeframe) << name;
    }

    ImportTempFolder folder;
    const std::string january = "20170102 180000;1150.10;1151.00;1149.90;1150.50;0\n"
                                "20170102 180100;1150.50;1150.80;1150.20;1150.30;0\n";
    const std::string february = "20170201 180000;1210.00;1210.40;1209.70;1210.20;0\n";
    const auto archive = real_source_zip(folder.path() / "HISTDATA_COM_ASCII_XAUUSD_M1_2017.zip",
                                         {{"DAT_ASCII_XAUUSD_M1_201701.csv", january},
                                          {"DAT_ASCII_XAUUSD_M1_201702.csv", february}});
    const HistDataImportAdapter adapter;
    const auto source = ImportSource::from_path(archive);
    const ImportPreview preview = adapter.preview(source, {});
    EXPECT_EQ(preview.imported_symbol, "XAUUSD");
    EXPECT_EQ(preview.rows, 3);
    const ImportAdapterResult result = adapter.import_data(source, {}, {}, nullptr);
    EXPECT_EQ(result.dataset.metadata().symbol_id, "XAUUSD");
    EXPECT_EQ(result.provider_symbol, "XAUUSD");
    ASSERT_EQ(result.dataset.record_count(), 3U);
    EXPECT_DOUBLE_EQ(result.dataset.ohlc_records().back().close, 1210.2);
    EXPECT_EQ(result.dataset.ohlc_records().front().timestamp.utc(), real_source_utc(2017y / 1 / 2, 23h));

    const auto mixed = real_source_zip(folder.path() / "mixed.zip", {{"DAT_ASCII_XAUUSD_M1_201701.csv", january},
                                                                     {"DAT_ASCII_XAUUSD_T_201702.csv", "x"}});
    try {
        (void)adapter.preview(ImportSource::from_path(mixed), {});
        ADD_FAILURE() << "mixed timeframes were accepted";
    } catch (const core::Error& error) {
        EXPECT_STREQ(error.what(), "The selected HistData source contains more than one timeframe.");
    }
}

//! `rows` lines of "20240102 HHMM00" bars, `delimiter` between cells, the prices with `decimal` as mark.
std::string real_source_bars(int rows, char delimiter, char decimal, bool header) {
    std::string text;
    if (header) {
        for (const char* cell : {"Date", "Open", "High", "Low", "Close", "Volume"}) {
            text += text.empty() ? "" : std::string(1, delimiter);
            text += cell;
        }
        text += '\n';
    }
    for (int i = 0; i < rows; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "2024-01-02 %02d:%02d:00%c1%c%04d%c1%c%04d%c1%c%04d%c1%c%04d%c%d\n",
                      9 + i / 60, i % 60, delimiter, decimal, 1000 + i, delimiter, decimal, 1010 + i, delimiter,
                      decimal, 990 + i, delimiter, decimal, 1005 + i, delimiter, 100 + i);
        text += line;
    }
    return text;
}

TEST(RealSourceImportTest, TheDelimiterConsistentOnEveryLineWinsOverDecimalCommas) {
    struct Case {
        const char* label;
        std::string text;
        char delimiter;
    };
    const Case cases[] = {
        {"';' with decimal commas", real_source_bars(30, ';', ',', true), ';'},
        {"tab with decimal commas", real_source_bars(30, '\t', ',', true), '\t'},
        {"',' with decimal points", real_source_bars(30, ',', '.', true), ','},
        {"'|' with decimal points", real_source_bars(30, '|', '.', true), '|'},
    };
    ImportTempFolder folder;
    const CSVImportAdapter adapter;
    for (const Case& c : cases) {
        EXPECT_EQ(detect_delimiter(CsvSampleText(c.text)), c.delimiter) << c.label;
        const auto source = ImportSource::from_path(folder.write("bars.csv", c.text));
        ImportOptions options;
        options.timezone = {ImportTimezoneMode::UTC, "UTC", "", empty_metadata()};
        const ImportAdapterResult result = adapter.import_data(source, options, {}, nullptr);
        ASSERT_EQ(result.dataset.record_count(), 30U) << c.label;
        EXPECT_DOUBLE_EQ(result.dataset.ohlc_records()[29].close, 1.1034) << c.label;
    }
}

TEST(RealSourceImportTest, AFirstRowOfNumbersAndTimesIsDataForAnyWidth) {
    ImportTempFolder folder;
    const CSVImportAdapter adapter;
    struct Case {
        const char* label;
        std::string text;
        bool has_header;
        std::size_t columns;
        bool mapped;
    };
    const Case cases[] = {
        {"renamed HistData bars", HISTDATA_M1, false, 6, true},
        {"date and time columns", "2024-01-02,09:30,1.1,1.2,1.0,1.15,10\n2024-01-02,09:31,1.15,1.2,1.1,1.12,12\n", false,
         7, true},
        {"two unknown columns", "2024-01-02,17\n2024-01-03,18\n", false, 2, false},
        {"a header of names", real_source_bars(3, ',', '.', true), true, 6, true},
    };
    for (const Case& c : cases) {
        const auto source = ImportSource::from_path(folder.write("export.csv", c.text));
        const CSVDetectionResult found = adapter.detect_source(source);
        EXPECT_EQ(found.has_header, c.has_header) << c.label;
        EXPECT_EQ(found.headers.size(), c.columns) << c.label;
        EXPECT_EQ(found.mapping.has_role(ImportColumnRole::CLOSE), c.mapped) << c.label;
    }

    // The renamed HistData file keeps every row.
    ImportOptions options;
    options.timezone = {ImportTimezoneMode::LOCAL_TIME, "America/New_York", "", empty_metadata()};
    const auto renamed = ImportSource::from_path(folder.write("eurusd.csv", HISTDATA_M1));
    const ImportAdapterResult result = adapter.import_data(renamed, options, {}, nullptr);
    EXPECT_EQ(stored_instants(result.dataset), NEW_YORK_MOMENTS_IN_UTC);

    // The user's "First row is data" reads a row of names as data too.
    const auto named = ImportSource::from_path(folder.write("named.csv", "EURUSD,GBPUSD\n1.1,1.2\n"));
    EXPECT_TRUE(adapter.detect_source(named).has_header);
    EXPECT_FALSE(adapter.detect_source(named, true).has_header);
}

TEST(RealSourceImportTest, DailyFilesTakeTheirTimeframeFromTheRowsSpacing) {
    ImportTempFolder folder;
    auto daily = [](int days, int step_hours) {
        std::string text = "Date,Open,High,Low,Close,Volume\n";
        auto moment = chr::sys_days{2000y / 1 / 3} + chr::hours{0};
        for (int written = 0; written < days; moment += chr::hours{step_hours}) {
            const auto day = chr::weekday{chr::floor<chr::days>(moment)};
            if (step_hours == 24 && (day == chr::Saturday || day == chr::Sunday)) {
                continue;
            }
            const chr::year_month_day date{chr::floor<chr::days>(moment)};
            const auto clock = chr::hh_mm_ss{moment - chr::floor<chr::days>(moment)};
            char line[128];
            std::snprintf(line, sizeof line, "%04d-%02u-%02u %02ld:00,1469.25,1478.00,1438.36,1455.22,931800000\n",
                          static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                          static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()));
            text += line;
            ++written;
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* timeframe;
    };
    const Case cases[] = {
        {"sp500-2000.csv", daily(300, 24), "D1"},
        {"msft.csv", daily(40, 1), "H1"},
        {"msft_m5.csv", daily(40, 1), "M5"},
    };
    const CSVImportAdapter adapter;
    for (const Case& c : cases) {
        const ImportPreview preview = adapter.preview(ImportSource::from_path(folder.write(c.name, c.text)), {});
        EXPECT_EQ(preview.timeframe, c.timeframe) << c.name;
        // The range runs to the file's last row, past the sampled ones.
        const std::string last_row = c.text.substr(c.text.rfind('\n', c.text.size() - 2) + 1);
        ASSERT_TRUE(preview.end_datetime) << c.name;
        EXPECT_EQ(preview.end_datetime->iso_text(' ').substr(0, 16), last_row.substr(0, 16)) << c.name;
    }
}

class RealSourceSessionTest : public storage::testing::RepositoryTest {
protected:
    ImportTempFolder files_;
};

TEST_F(RealSourceSessionTest, YahooNullRowsAreSkippedWithAWarningUnlessRejectionIsAsked) {
    const std::string text = "Date,Open,High,Low,Close,Adj Close,Volume\n"
                             "2015-01-01,2500.0,2510.0,2490.0,2505.0,2400.0,1000\n"
                             "2015-01-02,null,null,null,null,null,null\n"
                             "2015-01-05,2505.0,2520.0,2500.0,2515.0,2410.0,1200\n"
                             "2015-01-06,null,null,null,null,null,null\n"
                             "2015-01-07,2515.0,2530.0,2510.0,2525.0,2420.0,1300\n";
    const auto file = files_.write("RELIANCE.NS.csv", text);
    ImportSession session(ImportSource::from_path(file), repository);
    const ImportResult skipped = session.run(providers::default_import_options());
    ASSERT_TRUE(skipped.success) << (skipped.errors.empty() ? "" : skipped.errors.front());
    EXPECT_EQ(skipped.statistics["rows_rejected"], 2);
    EXPECT_NE(std::find(skipped.warnings.begin(), skipped.warnings.end(),
                        "Skipped 2 of 5 rows that could not be read; the first is row 2, which has no open price: "
                        "2015-01-02,null,null,null,null,null,null."),
              skipped.warnings.end());

    ImportOptions reject = providers::default_import_options();
    reject.metadata["invalid_row_policy"] = "reject";
    ImportSession strict(ImportSource::from_path(file), repository);
    const ImportResult refused = strict.run(reject);
    EXPECT_FALSE(refused.success);
}

TEST(RealSourceImportTest, WizardListsNameMarketsProperlyAndFixedOffsetsReadAsTheirZones) {
    for (const auto& [id, label] : std::vector<std::pair<std::string, std::string>>{
             {"nse", "NSE"}, {"bse", "BSE"}, {"us_stocks", "US Stocks"}, {"nyse", "NYSE"}, {"cme", "CME"},
             {"nasdaq", "Nasdaq"}, {"forex", "Forex"}}) {
        EXPECT_EQ(market_choice_label(id), label) << id;
    }
    const std::vector<std::string> fixed = fixed_offset_zone_choices();
    ASSERT_EQ(fixed.size(), 26U);
    for (const std::string& choice : fixed) {
        EXPECT_NE(core::find_zone(zone_of_choice(choice)), nullptr) << choice;
    }
    for (const auto& [choice, zone] : std::vector<std::pair<std::string, std::string>>{
             {"UTC\xE2\x88\x92" "05:00 (fixed, no daylight saving)", "Etc/GMT+5"},
             {"UTC+03:00 (fixed, no daylight saving)", "Etc/GMT-3"},
             {" America/New_York ", "America/New_York"}}) {
        EXPECT_EQ(zone_of_choice(choice), zone) << choice;
    }
    // A forex file read on a fixed UTC-05:00 clock is stored as UTC.
    ImportTempFolder folder;
    const auto source = ImportSource::from_path(folder.write("eurusd.csv", "Time,Bid,Ask\n2024-07-01 12:00:00,1.1,1.2\n"));
    ImportMappingChoices choices = ImportMappingChoices::from_preview(CSVImportAdapter{}.preview(source, {}));
    choices.timezone_text = "UTC\xE2\x88\x92" "05:00 (fixed, no daylight saving)";
    choices.symbol = "EURUSD";
    choices.timeframe = "TICK";
    const ImportOptions options = resolve_mapping_choices({}, CSVImportAdapter{}.preview(source, {}), choices);
    EXPECT_EQ(options.timezone.timezone_name, "Etc/GMT+5");
    const ImportAdapterResult result = CSVImportAdapter{}.import_data(source, options, {}, nullptr);
    EXPECT_EQ(result.dataset.tick_records().front().timestamp.utc(), real_source_utc(2024y / 7 / 1, 17h));
    EXPECT_EQ(result.dataset.metadata().timezone_name, "UTC");

    const ImportPreview preview = CSVImportAdapter{}.preview(source, {});
    EXPECT_EQ(mapping_summary_text(preview, choices),
              "Symbol: EURUSD\nMarket: Forex\nExchange: Forex\nTimeframe: TICK\nRows: 1\n"
              "Dates: 2024-07-01 12:00:00 to 2024-07-01 12:00:00\nVolume: None");
}

}  // namespace
}  // namespace tav::providers::imports
