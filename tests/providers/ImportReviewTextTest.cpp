// tests/providers/ImportReviewTextTest.cpp
//
// The texts and rules behind the import confirmation dialog and the mapping
// wizard, without widgets.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "providers/ImportTestSupport.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/ImportMappingChoices.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportReviewText.hpp"

namespace tav::providers::imports {
namespace {

using testing::ImportTempFolder;

ImportDateTime at(int year, unsigned month, unsigned day, int hour = 0) {
    const auto date = std::chrono::local_days{std::chrono::year{year} / month / day};
    return {date + std::chrono::hours{hour}, std::nullopt};
}

//! A ready OHLCV preview: the shape's roles mapped, a zone, a symbol.
ImportPreview candle_preview() {
    ImportPreview preview;
    preview.detection.adapter_id = "csv";
    preview.detection.confidence = 0.9;
    preview.detection.metadata = {{"encoding", "utf-8"}, {"delimiter", ","}, {"has_header", true},
                                  {"header_row_index", 0}};
    preview.imported_symbol = "EURUSD";
    preview.market_id = core::MarketId::FOREX;
    preview.exchange_id = core::ExchangeId::FOREX_VIRTUAL;
    preview.timeframe = "M5";
    preview.columns = {"Timestamp", "Open", "High", "Low", "Close", "Volume"};
    preview.timezone = {ImportTimezoneMode::UTC, "UTC", "", empty_metadata()};
    preview.start_datetime = at(2024, 1, 2, 9);
    preview.end_datetime = at(2024, 1, 2, 10);
    preview.metadata = {{"data_shape", "ohlcv"},
                        {"mapped_columns",
                         {{"timestamp", "Timestamp"}, {"open", "Open"}, {"high", "High"}, {"low", "Low"},
                          {"close", "Close"}, {"volume", "Volume"}}}};
    return preview;
}

std::string detail(const std::vector<ReviewField>& fields, const std::string& label) {
    for (const auto& field : fields) {
        if (field.label == label) return field.value;
    }
    ADD_FAILURE() << "no field " << label;
    return {};
}

TEST(ImportReviewTextTest, FormatsTheConfirmationCard) {
    struct Case {
        const char* timeframe;
        const char* shown;
    };
    for (const Case& c : {Case{"M1", "1 Minute"}, Case{"M15", "15 Minutes"}, Case{"MN1", "MN1"}, Case{"H4", "H4"},
                          Case{"TICK", "TICK"}}) {
        EXPECT_EQ(timeframe_display_text(c.timeframe), c.shown) << c.timeframe;
    }

    ImportPreview preview = candle_preview();
    preview.metadata["total_row_count"] = 1234567;
    preview.start_datetime = at(2024, 3, 5, 9);
    preview.end_datetime = at(2024, 3, 5, 17);
    ImportPreflight preflight = build_import_preflight(preview);
    auto fields = confirmation_details(preview, preflight);
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[0], (ReviewField{"Symbol", "EURUSD"}));
    EXPECT_EQ(detail(fields, "Market"), "Forex");
    EXPECT_EQ(detail(fields, "Timeframe"), "5 Minutes");
    EXPECT_EQ(detail(fields, "Rows"), "1,234,567");
    EXPECT_EQ(detail(fields, "Date range"), "05 Mar 2024");
    EXPECT_EQ(detail(fields, "Delimiter"), "','");
    EXPECT_EQ(detail(fields, "Header"), "1");
    EXPECT_EQ(detail(fields, "Detected fields"), "Timestamp, Open, High, Low, Close, Volume");
    EXPECT_EQ(shape_badge_text(preview.metadata), "OHLCV");
    EXPECT_EQ(provider_badge_text("csv"), "CSV");

    preview.end_datetime = at(2024, 3, 7);
    EXPECT_EQ(date_range_text(preview.start_datetime, preview.end_datetime), "05 Mar 2024 - 07 Mar 2024");
    EXPECT_EQ(date_range_text(preview.start_datetime, std::nullopt), "Unavailable");

    // A headerless HistData tick file of the Indian market, without shape or zone.
    ImportPreview histdata;
    histdata.detection.adapter_id = "histdata";
    histdata.detection.metadata = {{"delimiter", "\t"}, {"has_header", false}};
    histdata.market_id = core::MarketId::US_STOCKS;
    histdata.rows = 42;
    ImportOptions options;
    options.metadata = {{"market_identity", "India"}};
    preflight = build_import_preflight(histdata, options);
    fields = confirmation_details(histdata, preflight);
    EXPECT_EQ(provider_badge_text(histdata.detection.adapter_id), "HD");
    EXPECT_EQ(shape_badge_text(histdata.metadata), "MARKET DATA");
    EXPECT_EQ(detail(fields, "Header"), "None (headerless)");
    EXPECT_EQ(detail(fields, "Delimiter"), "'\\t'");
    EXPECT_EQ(detail(fields, "Market"), "India");
    EXPECT_EQ(detail(fields, "Rows"), "42");
    EXPECT_EQ(detail(fields, "Symbol"), "Unresolved");
    EXPECT_EQ(detail(fields, "Encoding"), "Unknown");
    EXPECT_EQ(title_words("dukascopy_cfd"), "Dukascopy Cfd");
}

// Markets, exchanges and data shapes read as a trader names them, not as their ids.
TEST(ImportReviewTextTest, MarketsExchangesAndShapesAreShownByTheirProperNames) {
    const std::pair<core::MarketId, const char*> markets[] = {
        {core::MarketId::US_STOCKS, "US Stocks"}, {core::MarketId::NSE, "NSE"}, {core::MarketId::FOREX, "Forex"}};
    for (const auto& [market, shown] : markets) {
        ImportOptions options;
        options.market_id = market;
        EXPECT_EQ(market_display_text(options), shown) << shown;
        ImportPreview preview = candle_preview();
        preview.market_id = market;
        EXPECT_EQ(detail(file_analysis_rows(ImportSource::from_path("x.csv"), preview), "Market compatibility"),
                  shown);
    }
    for (const auto& [id, shown] : std::vector<std::pair<std::string, std::string>>{
             {"nse", "NSE"}, {"dukascopy_cfd", "DUKASCOPY CFD"}, {"nasdaq", "NASDAQ"}, {"", ""}}) {
        EXPECT_EQ(exchange_display_text(id), shown) << id;
    }
    for (const auto& [shape, shown] : std::vector<std::pair<std::string, std::string>>{
             {"tick_bid_ask", "Ticks (bid and ask)"}, {"ohlcv", "OHLCV bars"}, {"", "Unknown"}}) {
        ImportPreview preview = candle_preview();
        if (!shape.empty()) preview.detection.metadata["data_shape"] = shape;
        EXPECT_EQ(detail(file_analysis_rows(ImportSource::from_path("x.csv"), preview), "Data shape"), shown);
    }
}

TEST(ImportReviewTextTest, ValidationPanelFollowsThePreflight) {
    ImportPreview preview = candle_preview();
    const auto ready = confirmation_validation(build_import_preflight(preview));
    EXPECT_TRUE(ready.ready);
    EXPECT_EQ(ready.icon, "OK");
    EXPECT_EQ(ready.text, "Ready to import. All required fields passed preflight validation.");
    EXPECT_EQ(ready.state, "ready");

    preview.timezone = {};
    const auto missing = confirmation_validation(build_import_preflight(preview));
    EXPECT_FALSE(missing.ready);
    EXPECT_EQ(missing.icon, "!");
    EXPECT_EQ(missing.text, "Required: Timezone");
    EXPECT_EQ(missing.state, "missing");

    // Picking NSE also picks the NSE market; clearing the choice clears both.
    const auto nse = preflight_with_exchange(preview, {}, "nse");
    EXPECT_EQ(nse.options.exchange_id, core::ExchangeId::NSE);
    EXPECT_EQ(nse.options.market_id, core::MarketId::NSE);
    EXPECT_EQ(preflight_with_exchange(preview, {}, "bse").options.market_id, core::MarketId::BSE);
}

TEST(ImportMappingChoicesTest, PageChecksKeepTheUserOnThePage) {
    using Message = std::optional<MappingMessage>;
    const ImportPreview preview = candle_preview();
    ImportMappingChoices choices = ImportMappingChoices::from_preview(preview);
    EXPECT_EQ(choices.columns[0], "Timestamp");
    EXPECT_EQ(check_column_mapping(preview, choices), Message{});

    ImportMappingChoices twice = choices;
    twice.columns[4] = "Open";  // Close from the Open column as well
    EXPECT_EQ(check_column_mapping(preview, twice),
              (Message{{"Invalid Mapping", "A source column can only be assigned to one role."}}));

    ImportPreview ticks = preview;
    ticks.metadata["data_shape"] = "tick_bid_ask";
    ImportMappingChoices only_time;
    only_time.columns[0] = "Timestamp";
    EXPECT_EQ(check_column_mapping(ticks, only_time),
              (Message{{"Incomplete Mapping", "Map the required fields: ask, bid"}}));

    struct ZoneCase {
        const char* timeframe;
        bool offset_aware;
        bool passes;
    };
    for (const ZoneCase& c : {ZoneCase{"D1", false, true}, ZoneCase{"M5", false, false}, ZoneCase{"M5", true, true}}) {
        ImportPreview naive = preview;
        naive.timeframe = c.timeframe;
        naive.timezone.metadata = {{"offset_aware", c.offset_aware}};
        ImportMappingChoices blank = choices;
        blank.timezone_text = "  ";
        const Message result = check_timestamp_settings({}, naive, blank);
        EXPECT_EQ(!result.has_value(), c.passes) << c.timeframe << " aware " << c.offset_aware;
        if (result) {
            EXPECT_EQ(result->title, "Timezone Required");
        }
    }

    ImportMappingChoices unknown = choices;
    unknown.market = core::MarketId::UNKNOWN;
    EXPECT_EQ(check_instrument_settings(unknown),
              (Message{{"Market Required", "Confirm both market and exchange before importing."}}));
    unknown.symbol = " ";
    EXPECT_EQ(check_instrument_settings(unknown)->title, "Instrument Required");
    EXPECT_EQ(check_instrument_settings(choices), Message{});
}

TEST(ImportMappingChoicesTest, OptionsOfAnEarlierMappingReopenAsItsChoices) {
    const ImportPreview preview = candle_preview();
    ImportMappingChoices earlier = ImportMappingChoices::from_preview(preview);
    std::swap(earlier.columns[1], earlier.columns[4]);  // two roles the other way round
    earlier.symbol = "EURGBP";
    earlier.source_symbol = "EUR/GBP";
    earlier.timezone_text = "Europe/London";
    earlier.timeframe = "H1";
    earlier.date_order = "Day-Month-Year";
    earlier.timestamp_format = "%d.%m.%Y %H:%M";
    const ImportOptions options = resolve_mapping_choices({}, preview, earlier);
    ImportMappingChoices again = ImportMappingChoices::from_preview(preview, options);
    again.source_symbol = earlier.source_symbol;  // stored upper-cased
    EXPECT_EQ(again.columns, earlier.columns);
    EXPECT_EQ(again.timezone_text, "Europe/London");
    EXPECT_EQ(again.symbol, "EURGBP");
    EXPECT_EQ(again.timeframe, "H1");
    EXPECT_EQ(again.date_order, "Day-Month-Year");
    EXPECT_EQ(again.timestamp_format, "%d.%m.%Y %H:%M");
    // Options that decided nothing leave the preview's guesses.
    const ImportMappingChoices fresh = ImportMappingChoices::from_preview(preview, ImportOptions{});
    EXPECT_EQ(fresh.columns, ImportMappingChoices::from_preview(preview).columns);
    EXPECT_EQ(fresh.symbol, ImportMappingChoices::from_preview(preview).symbol);
}

TEST(ImportMappingChoicesTest, ResolvesOptionsAndLiveValidation) {
    const ImportPreview preview = candle_preview();
    ImportMappingChoices choices = ImportMappingChoices::from_preview(preview);
    choices.symbol = " reliance ";
    choices.market = core::MarketId::NSE;
    choices.exchange = core::ExchangeId::NSE;
    choices.timezone_text = "+05:30";
    choices.timeframe = "m5";
    ImportOptions base;
    base.metadata = {{"kept", 1}};
    const ImportOptions options = resolve_mapping_choices(base, preview, choices);
    EXPECT_EQ(options.symbol_id, "RELIANCE");
    EXPECT_EQ(options.timeframe, "M5");
    EXPECT_EQ(options.timezone.mode, ImportTimezoneMode::EXCHANGE_TIME);
    EXPECT_EQ(options.timezone.timezone_name, "Asia/Kolkata");
    EXPECT_EQ(options.column_mapping.roles.size(), 6u);
    EXPECT_EQ(options.metadata["kept"], 1);
    // Unreadable rows are skipped and counted unless the caller asked to reject them.
    EXPECT_EQ(options.metadata["invalid_row_policy"], "skip");
    base.metadata["invalid_row_policy"] = "reject";
    EXPECT_EQ(resolve_mapping_choices(base, preview, choices).metadata["invalid_row_policy"], "reject");
    base.metadata.erase("invalid_row_policy");
    EXPECT_EQ(options.metadata["date_order"], "Unambiguous / ISO");
    EXPECT_EQ(validate_mapping_choices(base, preview, choices).text, "Ready");

    choices.timezone_text = "";
    const MappingValidation blank = validate_mapping_choices(base, preview, choices);
    EXPECT_FALSE(blank.ready);
    EXPECT_EQ(blank.text, "Required: Timezone");

    // A preview mapping the preflight cannot read counts as one missing field.
    ImportPreview broken = preview;
    broken.metadata["mapped_columns"] = {{"not_a_role", "Open"}};
    EXPECT_EQ(validate_mapping_choices({}, broken, ImportMappingChoices{}).text, "Required: Valid import settings");
}

TEST(ImportMappingChoicesTest, SavesAProfileOnlyWhenAskedAndNamed) {
    const ImportPreview preview = candle_preview();
    ImportMappingChoices choices = ImportMappingChoices::from_preview(preview);
    EXPECT_EQ(profile_id_from_name("  My \t  Broker  "), "my_broker");
    EXPECT_FALSE(mapping_profile({}, preview, choices, false, "Broker", "").has_value());
    EXPECT_FALSE(mapping_profile({}, preview, choices, true, "   ", "").has_value());

    const auto profile = mapping_profile({}, preview, choices, true, "  My   Broker ", " .*\\.csv ");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->profile_id, "my_broker");
    EXPECT_EQ(profile->display_name, "My   Broker");
    EXPECT_EQ(profile->adapter_id, "csv");
    EXPECT_EQ(profile->filename_pattern, ".*\\.csv");
    EXPECT_EQ(profile->delimiter, ",");
    EXPECT_EQ(profile->default_column_mapping, profile->import_options.column_mapping);
    EXPECT_NO_THROW(ImportProfileRegistry::validate(*profile));
}

TEST(ImportReviewTextTest, SampleTableAndFileAnalysis) {
    ImportPreview preview = candle_preview();
    preview.columns = {"Timestamp", "Close"};
    preview.metadata["sample_rows"] = {{{"Timestamp", "2024-01-02 09:30"}, {"Close", "1.1"}},
                                       {{"Timestamp", "2024-01-02 09:31"}}};
    preview.metadata["parsed_timestamps"] = {"2024-01-02 09:30:00"};
    const SampleTable table = preview_sample_table(preview);
    EXPECT_EQ(table.headers,
              (std::vector<std::string>{"Timestamp", "Close", "Parsed Timestamp", "Normalized Timestamp"}));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"2024-01-02 09:30", "1.1", "2024-01-02 09:30:00",
                                                       "2024-01-02 09:30:00"}));
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"2024-01-02 09:31", "", "", ""}));

    ImportTempFolder folder;
    const auto file = folder.write("Trades.CSV", std::string(1234, 'x'));
    preview.detection.confidence = 0.854;
    auto rows = file_analysis_rows(ImportSource::from_path(file), preview);
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(detail(rows, "Filename"), "Trades.CSV");
    EXPECT_EQ(detail(rows, "Source type"), "CSV file");
    EXPECT_EQ(detail(rows, "File size"), "1,234 bytes");
    EXPECT_EQ(detail(rows, "Last modified").size(), 19u);
    EXPECT_EQ(detail(rows, "Confidence"), "85%");
    EXPECT_EQ(detail(rows, "Detected source"), "Generic CSV");

    rows = file_analysis_rows(ImportSource::from_path(folder.path() / "gone.txt"), preview);
    EXPECT_EQ(detail(rows, "Source type"), "External file");
    EXPECT_EQ(detail(rows, "File size"), "Unavailable");
    EXPECT_EQ(detail(rows, "Last modified"), "Unavailable");
}

// A file with its date and its time in two columns: the wizard's starting
// choice is "Date + Time columns", and its options import every M1 row at its
// own time (a single mapped column would give the rows of a day one time).
TEST(ImportMappingChoicesTest, DateAndTimeColumnsImportEveryRowAtItsOwnTime) {
    ImportTempFolder folder;
    const auto file = folder.write("EURUSD_M1.csv",
                                   "Date,Time,Open,High,Low,Close,Volume\n"
                                   "2024-01-02,09:30:00,1.1000,1.1010,1.0990,1.1005,10\n"
                                   "2024-01-02,09:31:00,1.1005,1.1015,1.1000,1.1010,12\n"
                                   "2024-01-02,09:32:00,1.1010,1.1020,1.1005,1.1015,9\n");
    const ImportSource source = ImportSource::from_path(file);
    const CSVImportAdapter adapter;
    const ImportPreview preview = adapter.preview(source, {});

    ImportMappingChoices choices = ImportMappingChoices::from_preview(preview);
    EXPECT_TRUE(choices.timestamp_from_date_time);
    EXPECT_EQ(choices.columns[0], "");
    EXPECT_EQ(check_column_mapping(preview, choices), std::nullopt);
    choices.timezone_text = "UTC";
    EXPECT_EQ(validate_mapping_choices({}, preview, choices).text, "Ready");

    // The date column may not serve another role as well.
    ImportMappingChoices reused = choices;
    reused.columns[5] = "Date";
    EXPECT_EQ(check_column_mapping(preview, reused)->title, "Invalid Mapping");

    const ImportOptions options = resolve_mapping_choices({}, preview, choices);
    EXPECT_EQ(options.column_mapping.column_for("date"), "Date");
    EXPECT_EQ(options.column_mapping.column_for("time"), "Time");
    const ImportAdapterResult result = adapter.import_data(source, options, {}, nullptr);
    const auto candles = result.dataset.ohlc_records();
    ASSERT_EQ(candles.size(), 3u);
    std::set<core::UtcTime> times;
    for (const auto& candle : candles) times.insert(candle.timestamp.utc());
    EXPECT_EQ(times.size(), 3u);
    EXPECT_EQ(ImportDateTime::from_timestamp(candles[2].timestamp).iso_text(), "2024-01-02T09:32:00");
}

}  // namespace
}  // namespace tav::providers::imports
