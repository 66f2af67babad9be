// The record builders, filters and orders of the market, symbol and dataset
// steps, and the dataset health check, without widgets.
#include <gtest/gtest.h>

#include <fstream>

#include "setup/DatasetBrowserRecord.hpp"
#include "setup/SymbolBrowserRecord.hpp"
#include "setup/candle_file_reading.hpp"
#include "setup/replay_dataset_health.hpp"
#include "setup/replay_setup_markets.hpp"
#include "storage/TempFolder.hpp"
#include "storage/market_data_library.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;

storage::MarketDatasetInfo dataset(std::string symbol, std::string path, std::string provider = "dukascopy",
                                   std::string start = "2024-01-01", std::string end = "2024-01-31") {
    storage::MarketDatasetInfo info;
    info.symbol = std::move(symbol);
    info.dataset_type = "candle";
    info.timeframe = "M1";
    info.path = std::move(path);
    info.provider = std::move(provider);
    info.start_date = std::move(start);
    info.end_date = std::move(end);
    info.storage_bytes = 100;
    info.last_updated = "2024-02-01T00:00:00Z";
    return info;
}

std::vector<std::string> symbols_in(const std::vector<SymbolBrowserRecord>& records,
                                    const std::vector<std::size_t>& order) {
    std::vector<std::string> out;
    for (std::size_t index : order) {
        out.push_back(records[index].symbol);
    }
    return out;
}

TEST(WizardMarketsTest, TotalsCountTextsAndTheStorageOfOneSmallDataset) {
    storage::MarketDatasetInfo stock = dataset("RELIANCE", "/d/RELIANCE.csv");
    stock.storage_bytes = 1536;
    storage::MarketDatasetInfo pair = dataset("EURUSD", "/d/EURUSD.csv");
    storage::MarketDatasetInfo pair2 = dataset("GBPUSD", "/d/GBPUSD.csv");
    pair2.storage_bytes = -5;  // a size the library could not read
    const auto totals = replay_market_totals({stock, pair, pair2, dataset("NIFTY", "/d/NIFTY.csv")});
    EXPECT_EQ(totals[0], (MarketTotals{2, 100}));  // Forex
    EXPECT_EQ(totals[1], (MarketTotals{1, 1536}));
    EXPECT_EQ(totals[2], (MarketTotals{1, 100}));
    EXPECT_EQ(totals[3], (MarketTotals{0, 0}));
    EXPECT_EQ(storage::format_bytes(1536.0), "1.5 KB");
    EXPECT_EQ(dataset_count_text(0), "0 Datasets");
    EXPECT_EQ(dataset_count_text(1), "1 Dataset");
    EXPECT_EQ(dataset_count_text(2), "2 Datasets");
    EXPECT_EQ(replay_market_for_symbol("CRUDEOILF1"), "Futures");
    EXPECT_EQ(replay_market_for_symbol("TCS", "", "nse"), "Indian Stocks");

    // US stocks and indices count under their own card, the fifth.
    storage::MarketDatasetInfo msft = dataset("MSFT", "/d/MSFT.csv");
    msft.market_id = "us_stocks";
    storage::MarketDatasetInfo index = dataset("SP500", "/d/SP500.csv");
    index.market_id = "us_stocks";
    EXPECT_EQ(replay_market_totals({msft, index, stock})[4], (MarketTotals{2, 200}));
    EXPECT_EQ(REPLAY_MARKETS[4].market, "US Stocks");
    EXPECT_EQ(replay_market_for_dataset(index), "US Stocks");
}

TEST(SymbolBrowserRecordTest, DatasetsOfOneSymbolMergeIntoOneRecord) {
    const std::vector<SymbolBrowserRecord> records = build_symbol_records(
        {
            dataset("EURUSD", "/d/EURUSD_ticks.VAZA", "zeta", "2019-03-01", "2020-01-01"),
            dataset("AUDUSD", "/d/AUDUSD.bin", "", "", ""),
            dataset("EURUSD", "/d/EURUSD_M1.csv", "alpha", "2018-05-01", "2024-02-02"),
        },
        {"Forex::AUDUSD"});
    ASSERT_EQ(records.size(), 2U);
    const SymbolBrowserRecord& eur = records[1];
    EXPECT_EQ(eur.symbol, "EURUSD");
    EXPECT_EQ(eur.market, "Forex");
    EXPECT_EQ(eur.providers, "alpha, zeta");
    EXPECT_EQ(eur.source, "CSV, VAZA");
    EXPECT_EQ(eur.source_badge, "CSV");
    EXPECT_EQ(eur.dataset_summary, "2 Available");
    EXPECT_EQ(eur.storage_bytes, 200);
    EXPECT_EQ(eur.coverage, "2018-05-01 to 2024-02-02");
    EXPECT_EQ(eur.coverage_summary, "2018-2024");
    EXPECT_EQ(eur.coverage_span, 6);
    EXPECT_EQ(eur.replay_ready, "Replay Ready");
    EXPECT_FALSE(eur.favorite);

    const SymbolBrowserRecord& aud = records[0];
    EXPECT_EQ(aud.providers, "");
    EXPECT_EQ(aud.source_badge, "");
    EXPECT_EQ(aud.coverage, "Not available");
    EXPECT_EQ(aud.coverage_summary, "");
    EXPECT_EQ(aud.replay_ready, "");
    EXPECT_EQ(aud.coverage_span, 0);
    EXPECT_TRUE(aud.favorite);
}

TEST(SymbolBrowserRecordTest, YearsKeysAndQueries) {
    struct Span {
        const char* start;
        const char* end;
        int years;
    };
    for (const Span& span : {Span{"2018-05-01", "2024-02-02", 6}, Span{"2024-01-01", "2018-01-01", 0},
                             Span{"20x8-01-01", "2024-01-01", 0}, Span{"", "2024-01-01", 0},
                             Span{"2024-01-01", "2024-12-31", 0}}) {
        EXPECT_EQ(coverage_span_years(span.start, span.end), span.years) << span.start << " " << span.end;
    }
    EXPECT_EQ(symbol_favorite_key("", "EURUSD"), "Any::EURUSD");
    EXPECT_EQ(symbol_favorite_key("Forex", "EURUSD"), "Forex::EURUSD");
    EXPECT_EQ(symbol_source_badge("/x/a.Csv"), "CSV");
    EXPECT_EQ(symbol_source_badge("/x/a.parquet"), "");
    EXPECT_EQ(search_query("  EurUSD \t"), "eurusd");
}

TEST(SymbolBrowserRecordTest, FiltersAndOrders) {
    std::vector<storage::MarketDatasetInfo> datasets{
        dataset("USDJPY", "/d/1.csv", "dukascopy", "2023-01-01", "2024-01-01"),
        dataset("EURUSD", "/d/2.csv", "kite", "2010-01-01", "2024-01-01"),
        dataset("EURUSD", "/d/3.csv", "kite", "2010-01-01", "2024-01-01"),
        dataset("AUDUSD", "/d/4.csv", "dukascopy", "", ""),
        dataset("gbpusd", "/d/5.csv", "dukascopy", "2020-01-01", "2024-01-01"),
    };
    const std::vector<SymbolBrowserRecord> records = build_symbol_records(datasets, {symbol_favorite_key(replay_market_for_symbol("gbpusd"), "gbpusd")});
    struct Case {
        const char* query;
        bool favorites_only;
        const char* order;
        std::vector<std::string> symbols;
    };
    const std::vector<Case> cases{
        {"", false, "Alphabetical", {"AUDUSD", "EURUSD", "USDJPY", "gbpusd"}},
        {"", false, "anything else", {"AUDUSD", "EURUSD", "USDJPY", "gbpusd"}},
        {"", false, "Favorites First", {"gbpusd", "AUDUSD", "EURUSD", "USDJPY"}},
        {"", false, "Most Datasets", {"EURUSD", "AUDUSD", "USDJPY", "gbpusd"}},
        {"", false, "Best Coverage", {"EURUSD", "gbpusd", "USDJPY", "AUDUSD"}},
        {"", true, "Alphabetical", {"gbpusd"}},
        {" KITE ", false, "Alphabetical", {"EURUSD"}},
        {"2023-", false, "Alphabetical", {"USDJPY"}},
        {"csv", false, "Alphabetical", {"AUDUSD", "EURUSD", "USDJPY", "gbpusd"}},
        {"nothing", false, "Alphabetical", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(symbols_in(records, filter_symbol_records(records, c.query, c.favorites_only, c.order)), c.symbols)
            << "query '" << c.query << "' order " << c.order;
    }
}

class DatasetRecordTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name, const std::string& text =
                                               "time,open,high,low,close,volume\n"
                                               "2024-01-01 00:00:00,1.1,1.2,1.0,1.15,5\n") {
        const fs::path path = temp.path() / name;
        std::ofstream(path) << text;
        return path;
    }
    storage::testing::TempFolder temp;
};

TEST_F(DatasetRecordTest, AHealthyDatasetAndTheWaysOneIsIncomplete) {
    storage::MarketDatasetInfo good = dataset("EURUSD", file("EURUSD_M1.csv").string());
    good.storage_bytes = 1536;
    DatasetBrowserRecord record = build_dataset_record(good, replay_dataset_health(good), true);
    EXPECT_EQ(record.dataset_name, "EURUSD - Candle Data");
    EXPECT_EQ(record.source, "CSV");
    EXPECT_EQ(record.storage_type, "CSV");
    EXPECT_EQ(record.resolution, "M1");
    EXPECT_EQ(record.coverage, "2024-01-01 to 2024-01-31");
    EXPECT_EQ(record.coverage_summary, "2024-2024");
    EXPECT_EQ(record.verification_summary, "Passed");
    EXPECT_TRUE(record.is_ready);
    EXPECT_EQ(record.readiness, "Replay Ready");
    EXPECT_EQ(record.replay_compatibility, "Candle Replay");
    EXPECT_EQ(record.size, "1.5 KB");
    EXPECT_EQ(record.import_date, "2024-02-01T00:00:00Z");
    EXPECT_EQ(record.last_verified, "Not available");
    EXPECT_EQ(record.notes, "No dataset health issues.");

    storage::MarketDatasetInfo gone = dataset("EURUSD", (temp.path() / "gone.csv").string(), "");
    gone.last_updated = "Never";
    const DatasetHealth missing = replay_dataset_health(gone);
    EXPECT_EQ(missing, (DatasetHealth{false, "Error", {}, {}, {"Dataset file is not available."}}));
    record = build_dataset_record(gone, missing, false);
    EXPECT_EQ(record.provider, "Not available");
    EXPECT_EQ(record.verification_summary, "Error");
    EXPECT_EQ(record.readiness, "Incomplete");
    EXPECT_EQ(record.replay_compatibility, "Not ready for replay");
    EXPECT_EQ(record.notes, "Dataset file is not available.");
    EXPECT_EQ(record.import_date, "Not available");
    EXPECT_EQ(record.last_updated, "") << "an unreadable time must sort as the oldest";

    storage::MarketDatasetInfo open_ended = dataset("EURUSD", file("EURUSD").string(), "x", "2024-01-01", "");
    open_ended.dataset_type = "tick";
    open_ended.timeframe = "Tick";
    const DatasetHealth health = replay_dataset_health(open_ended);
    EXPECT_FALSE(health.replayable);
    EXPECT_EQ(health.status, "Passed");
    record = build_dataset_record(open_ended, health, true);
    EXPECT_EQ(record.source, "File");
    EXPECT_EQ(record.storage_type, "File");
    EXPECT_EQ(record.resolution, "Tick");
    EXPECT_EQ(record.dataset_name, "EURUSD - Tick Data");
    EXPECT_EQ(record.coverage, "Not available");
    EXPECT_EQ(record.coverage_summary, "Not available");
    EXPECT_EQ(record.coverage_span, 0);
    EXPECT_EQ(record.readiness, "Incomplete");

    // Health problems are listed errors first, then warnings, then notices.
    record = build_dataset_record(good, DatasetHealth{false, "Error", {"n1"}, {"w1"}, {"e1", "e2"}}, true);
    EXPECT_EQ(record.notes, "e1; e2; w1; n1");
    EXPECT_FALSE(record.is_ready);
}

TEST_F(DatasetRecordTest, ACandleFileIsReadAsTheReplayReadsItAndItsFaultsNameTheFileAndLine) {
    const auto repeated = [](const std::string& text, int times) {
        std::string out;
        out.reserve(text.size() * static_cast<std::size_t>(times));
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    const std::string header = "time,open,high,low,close,volume\n";
    const std::string row = "2024-01-01 00:00:00,1.1,1.2,1.0,1.15,5\n";
    struct Case {
        std::string text;
        bool replayable;
        std::string status;
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
    };
    const std::string name = "EURUSD_2024-01-01_2024-01-31_M1.csv";
    const std::vector<Case> cases{
        {header + row, true, "Passed", {}, {}},
        {"", false, "Error", {}, {name + " is empty."}},
        {"\n  \n", false, "Error", {}, {name + " is empty."}},
        {"\nstamp,bid\n" + row, false, "Error", {},
         {name + ", line 2: CSV is missing required columns: time, open, high, low, close"}},
        {header, false, "Error", {}, {name + ": No valid candle rows were found."}},
        {header + "garbage,x,y,z,w\n" + "2024-01-01 00:02:00,1.1,,1.0,1.15\n", false, "Error", {},
         {name + ": No valid candle rows were found; line 2 is the first unreadable row."}},
        {header + row + "\n2024-01-01 00:01:00,1.1,abc,1.0,1.15,5\n" + "2024-01-01 00:02:00,1.1,1.2\n", true,
         "Warning", {name + ": 2 unreadable rows skipped; the first is line 4."}, {}},
        // Past the pages a read hands back as it goes (a few MiB), the count and
        // the first line stay those of the whole file, its last line without a newline.
        {header + row + "\n2024-01-01 00:01:00,1.1,abc,1.0,1.15,5\n" + repeated(row, 150'000) +
             "2024-01-01 00:02:00,1.1,1.2",
         true, "Warning", {name + ": 2 unreadable rows skipped; the first is line 4."}, {}},
    };
    for (const Case& c : cases) {
        const fs::path path = file(name, c.text);
        const DatasetHealth health = replay_dataset_health(dataset("EURUSD", path.string()));
        EXPECT_EQ(health, (DatasetHealth{c.replayable, c.status, {}, c.warnings, c.errors})) << c.text.substr(0, 200) << ::testing::PrintToString(health.errors)
                                                                                    << ::testing::PrintToString(health.warnings);
    }
}

//! The health check counts a file's rows in one pass instead of building its
//! series; whatever the file holds, it must find what the replay's full read
//! finds: the same refusal, the same number of skipped rows and first line.
TEST_F(DatasetRecordTest, TheHealthChecksCountingPassFindsWhatTheFullReadFinds) {
    const std::string header = "time,open,high,low,close,volume\n";
    const std::string a = "2024-01-01 00:00:00,1.1,1.2,1.0,1.15,5\n";
    const std::string b = "2024-01-01 00:01:00,1.1,1.2,1.0,1.15,6\n";
    const std::string c = "2024-01-01 00:05:00,1.1,1.2,1.0,1.15,7\n";
    std::string long_file = header;
    for (int i = 0; i < 60'000; ++i) long_file += a + b;  // past the pages a read hands back as it goes
    const std::vector<std::pair<const char*, std::string>> cases{
        {"clean", header + a + b + c},
        {"a gap, rows out of order and a repeated time", header + c + a + b + a},
        {"unreadable times and prices", header + a + "garbage,1,1,1,1,1\n" + "2024-01-01 00:02:00,x,1,1,1,1\n" + b},
        {"blank cells", header + a + ",1,1,1,1,1\n" + "2024-01-01 00:02:00,1,,1,1,1\n" + "2024-01-01 00:03:00,1,1,1,1,\n"},
        {"a short row and blank lines", header + "\n" + a + "\n\n2024-01-01 00:02:00,1.1,1.2\r\n" + b},
        {"no header", a + b},
        {"a header alone", header},
        {"an empty file", ""},
        {"blanks alone", " \n\r\n"},
        {"another file's header", "\nstamp,bid\n1,2\n"},
        {"nothing readable", header + "garbage,x,y,z,w\n" + "2024-01-01 00:02:00,1.1,,1.0,1.15\n"},
        {"only blank times", header + ",1,1,1,1,1\n,2,2,2,2,2\n"},
        {"years out of range", header + "1960-03-01 00:00:00,1,2,0.5,1.5,1\n" + a},
        {"years out of range on a skipped row", header + "2101-03-01 00:00:00,x,2,0.5,1.5,1\n" + a},
        {"offsets beside naive times", "timestamp,open,high,low,close\n2024-01-02T05:35:00+05:30,1,2,0.5,1.5\n"
                                       "2024-01-02 00:06:00,1,2,0.5,1.5\n2024-01-02T00:07:00Z,1,2,,1.5\n"},
        {"date and time columns", "Date,Time,Open,High,Low,Close\n2024.01.02,00:05,1,2,0.5,1.5\n2024.01.02,xx,1,2,0.5,1.5\n"},
        {"MetaTrader columns", "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<TICKVOL>\n20240102,000500,1,2,0.5,1.5,7\n"
                               "20240102,000600,1,2,0.5,,7\n"},
        {"quoted fields and CRLF without a last line end",
         "\"time\",\"open\",high,low,close\r\n\"2024-01-01 00:00:00\",\"1.1\",1.2,1,1.1\r\n"
         "2024-01-01 00:01:00,\"x\",2,0.5,1.5\r\n2024-01-01 00:02:00,1,2,0.5,1.5"},
        {"a quoted field cut short", header + a + "\"2024-01-01 00:02:00,1,1,1,1,1\n"},
        {"epoch seconds with a blank time and a bad price",
         header + "1704067200,1,2,0.5,1.5,1\n,1,2,0.5,1.5,1\n1704067260,1,x,0.5,1.5,1\n"},
        {"epoch milliseconds", header + "1704067200000,1,2,0.5,1.5,1\n1704067260000.5,1,2,0.5,1.5,1\n"},
        {"epoch microseconds", header + "1704067200000000,1,2,0.5,1.5,1\n"},
        {"epoch nanoseconds", header + "1704067200000000000,1,2,0.5,1.5,1\n"},
        {"a number that fits no unit beside ones that do", header + "1704067200,1,2,0.5,1.5,1\n1e30,1,2,0.5,1.5,1\n"},
        {"numbers in no unit's years", header + "-5000000000,1,2,0.5,1.5,1\n"},
        {"numbers, then a text time", header + "1704067200,1,2,0.5,1.5,1\n,1,2,0.5,1.5,1\n" + a + b},
        {"a text time, then numbers", header + a + "1704067200,1,2,0.5,1.5,1\n" + b},
        {"many rows, a bad one at the end", long_file + "2024-01-01 00:02:00,1.1,1.2"},
    };
    const auto outcome = [](auto&& read) {
        storage::CandleCsvReadReport report;
        std::string refusal;
        try {
            read(report);
        } catch (const core::ValueError& error) {
            refusal = error.what();
        }
        return ::testing::PrintToString(std::tuple(refusal, report.skipped_rows, report.first_skipped_line));
    };
    const storage::DataManager manager;
    for (const auto& [label, text] : cases) {
        const fs::path path = file("EURUSD_M1.csv", text);
        const std::string full = outcome([&](storage::CandleCsvReadReport& report) {
            (void)read_candle_file(manager, path, report);
        });
        EXPECT_EQ(outcome([&](storage::CandleCsvReadReport& report) { check_candle_file(path, report); }), full)
            << label;
    }
}

TEST_F(DatasetRecordTest, DatesPastTheExchangeCalendarAreANoticeOnAReadyDataset) {
    const std::string note = "Dates outside the installed NSE_EQ calendar replay on the exchange's regular weekday "
                             "sessions, without holidays or special sessions.";
    struct Case {
        const char* mode;
        const char* status;
        bool noticed;
    };
    const Case cases[] = {
        {"explicit_regular_fallback", "outside", true},
        {"explicit_regular_fallback", "partial", true},
        {"explicit_regular_fallback", "covered", false},
        {"strict", "covered", false},
        {"legacy_compatibility", "outside", false},
    };
    for (const Case& c : cases) {
        storage::MarketDatasetInfo stock = dataset("RELIANCE", file("RELIANCE_D1.csv").string());
        stock.replay_instrument_context = core::Json{
            {"calendar_id", "NSE_EQ"},
            {"metadata", {{"calendar_compatibility_mode", c.mode}, {"calendar_coverage_status", c.status}}}};
        const DatasetHealth health = replay_dataset_health(stock);
        EXPECT_TRUE(health.replayable) << c.mode << " " << c.status;
        EXPECT_EQ(health.status, c.noticed ? "Notice" : "Passed") << c.mode << " " << c.status;
        EXPECT_EQ(health.notices, c.noticed ? std::vector<std::string>{note} : std::vector<std::string>{})
            << c.mode << " " << c.status;
        if (c.noticed) {
            EXPECT_EQ(build_dataset_record(stock, health, true).notes, note);
        }
    }
    // A dataset without a stored context has nothing to say.
    EXPECT_EQ(replay_dataset_health(dataset("RELIANCE", file("RELIANCE_D1.csv").string())).status, "Passed");
}

TEST_F(DatasetRecordTest, AnUnreadableVazaContainerIsAnErrorWithTheInspectionsFindings) {
    const fs::path path = temp.path() / "EURUSD_2024-01-01_2024-01-02_ticks.VAZA";  // the extension in any case
    std::ofstream(path, std::ios::binary) << "not a container";
    storage::MarketDatasetInfo ticks = dataset("EURUSD", path.string());
    ticks.dataset_type = "tick";
    ticks.timeframe = "Tick";
    const DatasetHealth health = replay_dataset_health(ticks);
    EXPECT_FALSE(health.replayable);
    EXPECT_EQ(health.status, "Error");
    ASSERT_FALSE(health.errors.empty());
    EXPECT_NE(health.errors.front(), "Dataset file is not available.");
}

TEST(DatasetBrowserRecordOrderTest, SortOrdersTieBreaksAndFilters) {
    const auto record = [](std::string name, std::string updated, std::int64_t size, int span, std::string provider,
                           std::string resolution = "M1") {
        DatasetBrowserRecord r;
        r.path = "/d/" + name;
        r.dataset_name = std::move(name);
        r.last_updated = std::move(updated);
        r.size_bytes = size;
        r.coverage_span = span;
        r.provider = std::move(provider);
        r.resolution = std::move(resolution);
        r.source = "CSV";
        r.coverage = "2020-01-01 to 2024-01-01";
        return r;
    };
    const std::vector<DatasetBrowserRecord> records{
        record("B", "2024-05-01T00:00:00Z", 10, 1, "kite"),
        record("A", "2024-05-01T00:00:00Z", 30, 4, "dukascopy", "Tick"),
        record("C", "", 20, 4, "dukascopy"),
        record("D", "2024-06-01T00:00:00Z", 20, 0, "yahoo"),
    };
    const auto names = [&](const DatasetFilter& filter, const char* order) {
        std::string out;
        for (std::size_t index : filter_dataset_records(records, filter, order)) {
            out += records[index].dataset_name;
        }
        return out;
    };
    const DatasetFilter all;
    EXPECT_EQ(names(all, "Newest First"), "DBAC");
    EXPECT_EQ(names(all, ""), "DBAC");
    EXPECT_EQ(names(all, "Oldest First"), "CABD");
    EXPECT_EQ(names(all, "Best Coverage"), "ACBD");
    EXPECT_EQ(names(all, "Largest Dataset"), "ACDB");
    EXPECT_EQ(names(all, "Smallest Dataset"), "BCDA");
    EXPECT_EQ(names(all, "Provider"), "ACBD");

    EXPECT_EQ(names(DatasetFilter{"", "All Providers", "All Resolutions", "All Sources"}, "Provider"), "ACBD");
    EXPECT_EQ(names(DatasetFilter{"", "dukascopy", "", ""}, "Provider"), "AC");
    EXPECT_EQ(names(DatasetFilter{"", "", "Tick", ""}, "Provider"), "A");
    EXPECT_EQ(names(DatasetFilter{"", "", "", "VAZA"}, "Provider"), "");
    EXPECT_EQ(names(DatasetFilter{" YAH", "", "", ""}, "Provider"), "D");
    EXPECT_EQ(names(DatasetFilter{"2020-01-01 to", "kite", "", ""}, "Provider"), "B");

    EXPECT_EQ(dataset_filter_choices(records, DatasetFilterKind::PROVIDER),
              (std::vector<std::string>{"All Providers", "dukascopy", "kite", "yahoo"}));
    EXPECT_EQ(dataset_filter_choices(records, DatasetFilterKind::RESOLUTION),
              (std::vector<std::string>{"All Resolutions", "M1", "Tick"}));
    EXPECT_EQ(dataset_filter_choices({}, DatasetFilterKind::SOURCE), (std::vector<std::string>{"All Sources"}));
}

}  // namespace
}  // namespace tav::setup
