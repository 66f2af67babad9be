#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "storage/DataRepository.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/market_data_library.hpp"
#include "support/SmallFullDisk.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::RepositoryTest;
using testing::write_file;

constexpr const char* CANDLES_WITH_VOLUME =
    "time,open,high,low,close,volume\n2024-01-01T00:00:00+00:00,1.1,1.2,1.0,1.15,12\n";
constexpr const char* CANDLES_WITHOUT_VOLUME = "time,open,high,low,close\n2024-01-01T00:00:00+00:00,1,2,0.5,1.5\n";

class DataRepositoryTest : public RepositoryTest {};

TEST_F(DataRepositoryTest, ListsOnlyNamesOfThePatternsAndTheContainerShadowsItsCsvTwin) {
    EXPECT_TRUE(repository.scan_datasets().empty());

    write_file(candles() / "eurusd_2024-01-01_2024-03-31_M1.csv", CANDLES_WITH_VOLUME);    // lower-case symbol
    write_file(candles() / "EURUSD_2024-01-01_2024-03-31_m1.csv", CANDLES_WITH_VOLUME);    // lower-case timeframe
    write_file(candles() / "EURUSD_2024-01-01_2024-03-31_M1.txt", CANDLES_WITH_VOLUME);
    write_file(candles() / "EURUSD_2024-1-01_2024-03-31_M1.csv", CANDLES_WITH_VOLUME);
    write_file(ticks() / "EURUSD_2024-01-01_2024-01-31_ticks.vaza", "not read by the listing");
    write_file(ticks() / "EURUSD_2024-01-01_2024-01-31_ticks.csv", "time,bid,ask\n");
    write_file(ticks() / "GBPUSD_2024-01-01_2024-01-31_000000-120000_ticks.csv", "time,bid,ask\n");

    const auto datasets = repository.scan_datasets();
    ASSERT_EQ(datasets.size(), 2U);
    EXPECT_EQ(datasets[0].path, (ticks() / "EURUSD_2024-01-01_2024-01-31_ticks.vaza").string());
    EXPECT_EQ(datasets[0].timeframe, "Tick");
    EXPECT_EQ(datasets[0].display_type(), "Tick Data");
    EXPECT_EQ(datasets[0].replay_mode(), "Tick Replay");
    EXPECT_EQ(datasets[1].symbol, "GBPUSD");
    EXPECT_EQ(repository.downloaded_datasets_for_replay("Tick Replay").size(), 2U);
    EXPECT_TRUE(repository.downloaded_datasets_for_replay("Anything else").empty());
}

TEST_F(DataRepositoryTest, TheVolumeOfACopiedFileIsClassifiedFromAnyRowUpToItsLastLine) {
    // The listing stops reading at the first non-zero volume: missing, "nan",
    // unreadable and zero entries before it count for nothing, a last line
    // without its newline or blank lines after it change neither that nor the dates.
    const std::string head = "time,open,high,low,close,volume\r\n2024-01-02 00:00:00,1,2,0.5,1.5,0\r\n"
                             "2024-01-03 00:00:00,1,2,0.5,1.5,\r\n2024-01-04 00:00:00,1,2,0.5,1.5,nan\r\n"
                             "2024-01-05 00:00:00,1,2,0.5,1.5,abc\r\n2024-01-06 00:00:00,1,2,0.5,1.5,0.0";
    const struct {
        const char* symbol;
        std::string text;
        const char* semantics;
    } cases[] = {
        {"EURUSD", head + "\r\n2024-02-07 00:00:00,1,2,0.5,1.5,7", "derived_activity"},
        {"GBPUSD", head + "\r\n2024-02-07 00:00:00,1,2,0.5,1.5,-0.5\r\n\r\n\r\n", "derived_activity"},
        {"USDJPY", head + "\r\n2024-02-07 00:00:00,1,2,0.5,1.5,0\r\n\r\n", "unavailable"},
        {"USDCHF", head + "\r\n2024-02-07 00:00:00,1,2,0.5,1.5,0", "unavailable"},
    };
    for (const auto& c : cases) {
        write_file(candles() / (std::string(c.symbol) + "_2024-01-01_2024-03-31_M1.csv"), c.text);
    }
    const auto datasets = repository.scan_datasets();
    ASSERT_EQ(datasets.size(), std::size(cases));
    for (const auto& c : cases) {
        const auto it = std::find_if(datasets.begin(), datasets.end(),
                                     [&](const MarketDatasetInfo& d) { return d.symbol == c.symbol; });
        ASSERT_NE(it, datasets.end()) << c.symbol;
        EXPECT_EQ(it->volume_semantics, c.semantics) << c.symbol;
        EXPECT_EQ(it->volume_available, std::string_view(c.semantics) != "unavailable") << c.symbol;
        EXPECT_EQ(it->available_history(), "2024-01-02 -> 2024-02-07") << c.symbol;
        EXPECT_EQ(it->storage_bytes, static_cast<std::int64_t>(c.text.size())) << c.symbol;
    }
}

TEST_F(DataRepositoryTest, ACandleFileWithoutMetadataIsListedWithTheDatesOfItsRowsAndGetsRepairedMetadata) {
    // Named for a quarter, the file ends in February.
    const auto path = candles() / "EURUSD_2024-01-01_2024-03-31_M1.csv";
    write_file(path, std::string(CANDLES_WITH_VOLUME) + "2024-02-14 23:59:00,1.1,1.2,1.0,1.15,3\n");
    write_file(candles() / "AAPL_2024-01-01_2024-03-31_D1.csv", CANDLES_WITHOUT_VOLUME);
    // Times that are no dates leave the name's range.
    write_file(candles() / "GBPUSD_2024-01-01_2024-03-31_M1.csv", "time,open,high,low,close\n1704067200,1,2,0.5,1.5\n");

    const auto datasets = repository.scan_datasets();
    ASSERT_EQ(datasets.size(), 3U);
    const MarketDatasetInfo& aapl = datasets[0];
    const MarketDatasetInfo& eurusd = datasets[1];
    EXPECT_EQ(datasets[2].available_history(), "2024-01-01 -> 2024-03-31");
    // Copied in by hand: no provider's download, whatever the pair.
    EXPECT_EQ(eurusd.provider, "Local file");
    EXPECT_EQ(eurusd.timeframe, "M1");
    EXPECT_EQ(eurusd.available_history(), "2024-01-01 -> 2024-02-14");
    EXPECT_EQ(eurusd.market_id, "forex");
    EXPECT_EQ(eurusd.exchange_id, "forex");
    EXPECT_EQ(eurusd.instrument_type, "currency_pair") << "a copied pair file must fit the Forex products";
    EXPECT_EQ(eurusd.volume_semantics, "derived_activity");
    EXPECT_TRUE(eurusd.volume_available);
    EXPECT_EQ(eurusd.storage_bytes, static_cast<std::int64_t>(fs::file_size(path)));
    EXPECT_EQ(eurusd.component_paths, std::vector<std::string>{path.string()});
    EXPECT_EQ(eurusd.last_updated.size(), 25U) << eurusd.last_updated;  // 2024-01-01T00:00:00+00:00

    const core::Json repaired = core::read_json_file(metadata_of("EURUSD_2024-01-01_2024-03-31_M1"));
    EXPECT_EQ(repaired["market_id"], "forex");
    EXPECT_EQ(repaired["exchange_id"], "forex");
    EXPECT_EQ(repaired["provider"], "Local file");
    EXPECT_EQ(repaired["path"], path.string());
    EXPECT_EQ(repaired["volume_semantics"], "derived_activity");
    EXPECT_EQ(repaired["start_date"], "2024-01-01");
    EXPECT_EQ(repaired["end_date"], "2024-02-14");

    // No market to repair: the volume keys alone make the file.
    EXPECT_EQ(aapl.market_id, "unknown");
    EXPECT_EQ(aapl.instrument_type, "unknown");
    EXPECT_EQ(aapl.volume_semantics, "unavailable");
    EXPECT_EQ(replay_dataset_market_name(aapl), "Indian Stocks");
    const core::Json volume_only = core::read_json_file(metadata_of("AAPL_2024-01-01_2024-03-31_D1"));
    EXPECT_FALSE(volume_only.contains("market_id"));
    EXPECT_EQ(volume_only["volume_semantics"], "unavailable");

    // The next listing reads the repaired files and writes nothing.
    const auto before = fs::last_write_time(metadata_of("EURUSD_2024-01-01_2024-03-31_M1"));
    EXPECT_EQ(repository.scan_datasets(), datasets);
    EXPECT_EQ(fs::last_write_time(metadata_of("EURUSD_2024-01-01_2024-03-31_M1")), before);
}

TEST_F(DataRepositoryTest, ACopiedCandleFileWithoutCandlesCoversNothing) {
    // Each would otherwise take its name's range and look ready for replay.
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"EMPTY", ""},
             {"HEADER", "time,open,high,low,close,volume\n"},
             {"WRONG", "symbol,price,size\nEURUSD,1.1,3\n"},
             // A date column without prices: dates to read, but no candle.
             {"DATED", "date,price\n2019-03-04,1.1\n2019-07-08,1.2\n"},
             // An older listing wrote its dates into the metadata.
             {"REPAIRED", "date,price\n2019-03-04,1.1\n"}}) {
        write_file(candles() / (name + "_2024-01-01_2024-03-31_M1.csv"), content);
    }
    write_file(metadata_of("REPAIRED_2024-01-01_2024-03-31_M1"),
               R"({"symbol": "REPAIRED", "start_date": "2019-03-04", "end_date": "2019-03-04"})");
    const auto datasets = repository.scan_datasets();
    ASSERT_EQ(datasets.size(), 5U);
    for (const MarketDatasetInfo& dataset : datasets) {
        EXPECT_TRUE(dataset.start_date.empty()) << dataset.symbol;
        EXPECT_TRUE(dataset.end_date.empty()) << dataset.symbol;
    }
}

using FullDiskRepository = test_support::SmallFullDisk;

TEST_F(FullDiskRepository, AFullDiskIsNamedAndWhatItHoldsIsStillListed) {
    DataRepository repository(testing::settings_on(mount_point / "app"));
    testing::write_file(repository.candle_folder() / "EURUSD_2024-01-01_2024-03-31_M1.csv", CANDLES_WITH_VOLUME);
    (void)repository.add_symbol("GBPUSD");
    fill();

    const StorageValidationResult status = repository.reload_storage();
    EXPECT_FALSE(status.valid);
    EXPECT_TRUE(status.readable);
    EXPECT_EQ(status.message, "Workspace disk is full.");
    const auto datasets = repository.scan_datasets();
    ASSERT_EQ(datasets.size(), 1U);
    EXPECT_EQ(datasets[0].available_history(), "2024-01-01 -> 2024-01-01");
    EXPECT_EQ(repository.symbols(), (std::vector<std::string>{"EURUSD", "GBPUSD"}));
    try {
        (void)repository.add_symbol("USDJPY");
        ADD_FAILURE() << "a symbol was added on a full disk";
    } catch (const StorageUnavailableError& error) {
        EXPECT_STREQ(error.what(), "Workspace disk is full.");
    }
    EXPECT_EQ(repository.symbols(), (std::vector<std::string>{"EURUSD", "GBPUSD"}));
}

TEST_F(DataRepositoryTest, ARepairThatCannotBeWrittenIsLoggedAndStillUsed) {
    const auto path = candles() / "EURUSD_2024-01-01_2024-03-31_M1.csv";
    write_file(path, CANDLES_WITH_VOLUME);
    fs::create_directories(metadata_of("EURUSD_2024-01-01_2024-03-31_M1"));  // a folder where the file should go

    core::LogCapture capture;
    const auto datasets = repository.scan_datasets();
    ASSERT_EQ(datasets.size(), 1U);
    EXPECT_EQ(datasets[0].market_id, "forex");
    EXPECT_EQ(datasets[0].volume_semantics, "derived_activity");
    EXPECT_EQ(capture.count_containing("WARNING:ovt.market_data_library:Could not persist repaired dataset market "
                                       "metadata path=" + path.string()),
              1U);
    EXPECT_EQ(capture.count_containing("Could not persist repaired dataset volume metadata path=" + path.string()), 1U);
}

TEST_F(DataRepositoryTest, StoredMetadataWinsOverTheNameAndAContextGetsTheRepairedMarket) {
    write_file(candles() / "XAUUSD_2024-01-01_2024-03-31_M1.csv", CANDLES_WITHOUT_VOLUME);
    core::Json stored{{"symbol", "XAUUSD"},
                      {"provider", "Yahoo Finance"},
                      {"start_date", "2024-01-05"},
                      {"end_date", "2024-03-29"},
                      {"timeframe", "M1"},
                      {"market_id", "unknown"},
                      {"timezone", "America/New_York"},
                      {"tick_size", 0.01},
                      {"price_precision", 2},
                      {"currency", "USD"},
                      {"volume_semantics", "unavailable"},
                      {"replay_instrument_context", {{"market_id", "unknown"}, {"version", 2}}}};
    write_file(metadata_of("XAUUSD_2024-01-01_2024-03-31_M1"), core::dump_json(stored));

    const auto datasets = repository.scan_datasets();
    ASSERT_EQ(datasets.size(), 1U);
    const auto& gold = datasets[0];
    EXPECT_EQ(gold.provider, "Yahoo Finance");
    EXPECT_EQ(gold.available_history(), "2024-01-05 -> 2024-03-29");
    EXPECT_EQ(gold.timezone_name, "America/New_York");
    EXPECT_EQ(gold.tick_size, 0.01);
    EXPECT_EQ(gold.price_precision, 2);
    EXPECT_EQ(gold.currency, "USD");
    EXPECT_EQ(gold.market_id, "forex");
    ASSERT_TRUE(gold.replay_instrument_context.has_value());
    EXPECT_EQ((*gold.replay_instrument_context)["market_id"], "forex");
    EXPECT_EQ((*gold.replay_instrument_context)["exchange_id"], "forex");
}

TEST_F(DataRepositoryTest, QuarterFilesOfOneSeriesMergeIntoOneLogicalDataset) {
    const auto q1 = candles() / "EURUSD_2024-01-01_2024-03-31_M1.csv";
    const auto q2 = candles() / "EURUSD_2024-04-01_2024-06-30_M1.csv";
    write_file(q2, "time,open,high,low,close,volume\n2024-04-01T00:00:00+00:00,1.1,1.2,1.0,1.15,12\n"
                   "2024-06-30T23:59:00+00:00,1.1,1.2,1.0,1.15,12\n");
    write_file(q1, std::string(CANDLES_WITH_VOLUME) + "2024-03-29T00:01:00+00:00,1.1,1.2,1.0,1.15,12\n");
    write_file(candles() / "EURUSD_2024-01-01_2024-03-31_H1.csv", CANDLES_WITH_VOLUME);

    const auto datasets = repository.scan_datasets();
    ASSERT_EQ(datasets.size(), 2U);
    EXPECT_EQ(datasets[0].timeframe, "H1");
    const auto& merged = datasets[1];
    EXPECT_EQ(merged.available_history(), "2024-01-01 -> 2024-06-30");
    EXPECT_EQ(merged.path, q2.string());
    EXPECT_EQ(merged.storage_bytes, static_cast<std::int64_t>(fs::file_size(q1) + fs::file_size(q2)));
    EXPECT_EQ(merged.component_paths, (std::vector<std::string>{q1.string(), q2.string()}));
    EXPECT_TRUE(merged.volume_available);
    EXPECT_EQ(merged.volume_semantics, "unavailable") << "not carried over by a merge";

    EXPECT_EQ(repository.dataset_from_path(q2).component_paths.size(), 2U);
    try {
        (void)repository.dataset_from_path(q1);
        FAIL() << "a component is not found by its own path";
    } catch (const core::FileNotFoundError& error) {
        EXPECT_EQ(std::string(error.what()), "Downloaded dataset was not found: " + q1.string());
    }
}

TEST_F(DataRepositoryTest, AFileWithoutRecordedSegmentsOrWithUnusableOnesIsListedAsOneSegment) {
    // Rows years apart; what the metadata says of them decides the listing.
    const std::string rows = "time,open,high,low,close,volume\n2019-02-04T22:00:00+00:00,1.1,1.2,1.0,1.15,\n"
                             "2024-09-20T21:59:00+00:00,1.1,1.2,1.0,1.15,\n";
    const core::Json two = core::Json::array({core::Json{{"start_date", "2019-02-04"}, {"end_date", "2019-02-05"}},
                                              core::Json{{"start_date", "2024-09-15"}, {"end_date", "2024-09-20"}}});
    const auto with = [](core::Json list) { return std::optional<core::Json>(std::move(list)); };
    const struct {
        const char* symbol;
        //! The key's value; none for metadata written before files recorded segments.
        std::optional<core::Json> recorded;
        const char* listed;
    } cases[] = {
        {"EURUSD", std::nullopt, "2019-02-04 to 2024-09-20"},
        {"GBPUSD", with(two), "2019-02-04 to 2019-02-05, 2024-09-15 to 2024-09-20"},
        {"USDJPY", with(core::Json::array({two[0]})), "2019-02-04 to 2024-09-20"},
        {"USDCHF", with("2019-02-04 to 2024-09-20"), "2019-02-04 to 2024-09-20"},
        {"AUDUSD", with(core::Json::array({two[1], two[0]})), "2019-02-04 to 2024-09-20"},
        {"NZDUSD",
         with(core::Json::array({two[0], core::Json{{"start_date", "2019-02-08"}, {"end_date", "2024-09-20"}}})),
         "2019-02-04 to 2024-09-20"},
        {"EURGBP", with(core::Json::array({two[0], core::Json{{"start_date", "2024-09-15"}}})),
         "2019-02-04 to 2024-09-20"},
        // Segments that no longer reach the listed dates were left by a rewrite that did not know them.
        {"EURJPY", with(core::Json::array({two[0], core::Json{{"start_date", "2024-09-15"}, {"end_date", "2024-09-18"}}})),
         "2019-02-04 to 2024-09-20"},
    };
    for (const auto& c : cases) {
        const fs::path file = candles() / (std::string(c.symbol) + "_2019-02-04_2024-09-20_M1.csv");
        write_file(file, rows);
        core::Json metadata{{"symbol", c.symbol},          {"dataset_type", "candle"}, {"timeframe", "M1"},
                            {"start_date", "2019-02-04"}, {"end_date", "2024-09-20"}, {"provider", "dukascopy"},
                            {"volume_semantics", "unavailable"}};
        if (c.recorded) {
            metadata[std::string(COVERAGE_SEGMENTS_KEY)] = *c.recorded;
        }
        write_json_atomically(metadata_of(file.stem().string()), metadata);
    }
    const std::vector<MarketDatasetInfo> listed = repository.scan_datasets();
    ASSERT_EQ(listed.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const auto dataset = std::find_if(listed.begin(), listed.end(),
                                          [&](const MarketDatasetInfo& d) { return d.symbol == c.symbol; });
        ASSERT_NE(dataset, listed.end());
        EXPECT_EQ(dataset->available_history(), "2019-02-04 -> 2024-09-20");
        EXPECT_EQ(coverage_segments_text(dataset->held_segments()), c.listed);
    }
}

TEST_F(DataRepositoryTest, SymbolSummariesComeFromFileNamesAlone) {
    const auto candle = candles() / "EURUSD_2023-06-01_2024-03-31_M1.csv";
    const auto tick = ticks() / "EURUSD_2024-01-01_2024-05-31_ticks.vaza";
    write_file(candle, CANDLES_WITH_VOLUME);
    write_file(tick, "x");

    const auto summaries = repository.scan();
    ASSERT_EQ(summaries.size(), 1U);
    const SymbolDataInfo& info = summaries.at("EURUSD");
    EXPECT_TRUE(info.is_downloaded());
    EXPECT_EQ(info.start_date, "2023-06-01");
    EXPECT_EQ(info.end_date, "2024-05-31");
    EXPECT_EQ(info.start_year, 2023);
    EXPECT_EQ(info.end_year, 2024);
    EXPECT_EQ(info.storage_bytes, static_cast<std::int64_t>(fs::file_size(candle) + 1));
    EXPECT_EQ(info.candle_path, candle.string());
    EXPECT_EQ(info.tick_path, tick.string());
    EXPECT_FALSE(fs::exists(workspace / "Config" / "metadata")) << "the summary reads no metadata";

    EXPECT_EQ(repository.symbol_info("GBPUSD").status, "Not Downloaded");
    EXPECT_TRUE(repository.verify_symbol("EURUSD"));
    EXPECT_FALSE(repository.verify_symbol("GBPUSD"));
}

TEST_F(DataRepositoryTest, ManagedSymbolsAreNormalisedCheckedAndStoredSorted) {
    write_file(candles() / "GBPUSD_2024-01-01_2024-03-31_M1.csv", CANDLES_WITH_VOLUME);
    EXPECT_EQ(repository.add_symbol("  eur/usd "), "EURUSD");
    EXPECT_EQ(repository.add_symbol("aud_jpy"), "AUDJPY");
    EXPECT_EQ(read_file(workspace / "Config" / "symbols.json"), "[\n  \"AUDJPY\",\n  \"EURUSD\"\n]");
    EXPECT_EQ(repository.symbols(), (std::vector<std::string>{"AUDJPY", "EURUSD", "GBPUSD"}));

    const std::vector<std::pair<std::string, std::string>> refused{
        {" / _ ", "Enter a symbol."},
        {"E", "Use 2-32 letters or numbers for the symbol."},
        {"EUR-USD", "Use 2-32 letters or numbers for the symbol."},
        {std::string(33, 'A'), "Use 2-32 letters or numbers for the symbol."},
        {"gbpusd", "GBPUSD is already managed."},
        {"EURUSD", "EURUSD is already managed."},
    };
    for (const auto& [symbol, message] : refused) {
        try {
            (void)repository.add_symbol(symbol);
            ADD_FAILURE() << symbol;
        } catch (const core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }

    repository.remove_symbol("eur usd");
    repository.remove_symbol("NOTMANAGED");
    EXPECT_EQ(repository.custom_symbols(), std::vector<std::string>{"AUDJPY"});

}

// A symbols file that cannot be read is kept for the user beside itself, the
// user is told once, and the list goes on from empty: adding works again.
TEST_F(DataRepositoryTest, DamagedSymbolsFileIsSetAsideAndReported) {
    const fs::path file = workspace / "Config" / "symbols.json";
    for (const std::string& damaged :
         std::vector<std::string>{"{\"EURUSD\": 1}", "[\"EURUSD\", ", std::string("\0\xff", 2)}) {
        SCOPED_TRACE(damaged);
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with("symbols.corrupt-")) {
                fs::remove(entry.path());
            }
        }
        write_file(file, damaged);
        EXPECT_EQ(repository.custom_symbols(), std::vector<std::string>{});
        EXPECT_EQ(repository.take_damaged_files(), std::vector<std::string>{"symbols.json"});
        EXPECT_EQ(repository.take_damaged_files(), std::vector<std::string>{});
        std::vector<std::string> aside;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with("symbols.corrupt-")) {
                aside.push_back(read_file(entry.path()));
            }
        }
        EXPECT_EQ(aside, std::vector<std::string>{damaged});
        EXPECT_EQ(repository.add_symbol("EURUSD"), "EURUSD");
        EXPECT_EQ(repository.custom_symbols(), std::vector<std::string>{"EURUSD"});
        EXPECT_EQ(repository.take_damaged_files(), std::vector<std::string>{});
    }
}

// A symbol is compared literally: wildcards, separators and emptiness are
// refused outright, so no symbol can reach beyond its own files.
TEST_F(DataRepositoryTest, DeleteSymbolRemovesOnlyTheSymbolsOwnFiles) {
    const std::vector<std::string> files{
        "Candle/EURUSD_2024-01-01_2024-03-31_M1.csv", "Tick/EURUSD_2024-01-01_2024-01-31_ticks.vaza",
        "Tick/EURUSD_2024-01-01_2024-01-31_ticks.csv", "Candle/EURUSDX_2024-01-01_2024-03-31_M1.csv",
        "Candle/GBPUSD_2024-01-01_2024-03-31_M1.csv",  "Candle/EURUSD_notes.txt",
    };
    for (const auto& file : files) {
        write_file(workspace / "Data" / file, CANDLES_WITH_VOLUME);
    }
    write_file(metadata_of("EURUSD_2024-01-01_2024-03-31_M1"), "{}");

    for (const std::string& symbol : std::vector<std::string>{"*", "EUR*", "EURUSD?", "[E]URUSD", "", "../Candle/EURUSD", "EUR/USD",
                                     "EUR\\USD", std::string("EURUSD\0", 7)}) {
        EXPECT_THROW((void)repository.delete_symbol(symbol), core::ValueError) << symbol;
    }
    EXPECT_EQ(names_in(candles()).size(), 4U) << "a refused symbol deletes nothing";

    EXPECT_EQ(repository.delete_symbol("EURUSD"), 3);
    EXPECT_EQ(names_in(candles()), (std::vector<std::string>{"EURUSDX_2024-01-01_2024-03-31_M1.csv",
                                                             "EURUSD_notes.txt",
                                                             "GBPUSD_2024-01-01_2024-03-31_M1.csv"}));
    EXPECT_TRUE(names_in(ticks()).empty());
    EXPECT_TRUE(fs::exists(metadata_of("EURUSD_2024-01-01_2024-03-31_M1"))) << "metadata stays";
    EXPECT_EQ(repository.delete_symbol("eurusdx"), 0) << "letter case is significant";
}

TEST_F(DataRepositoryTest, MetadataOfAUniversalDatasetCarriesItsContextAndProvenance) {
    const auto path = ticks() / "EURUSD_2024-01-01_2024-01-31_ticks.vaza";
    const auto dataset = testing::candle_dataset({OHLCRecord(testing::at("2024-01-02T00:00"), 1, 2, 0.5, 1.5)})
                             .with_source_metadata({{"source_symbol", "EUR/USD"}, {"provider_maturity", "stable"}});
    const core::Json written =
        repository.write_dataset_metadata("tick", path, "EURUSD", "Tick", testing::at("2024-01-01T23:30"),
                                          RecordTimestamp::naive(core::LocalTime{}), "Dukascopy", &dataset, 1234);

    const std::string text = read_file(metadata_of("EURUSD_2024-01-01_2024-01-31_ticks"));
    const auto sorted = [](const core::Json& value) { return core::dump_json(value, core::JsonStyle::compact_sorted()); };
    EXPECT_EQ(sorted(core::parse_json(text)), sorted(written));
    EXPECT_TRUE(text.starts_with("{\n  \"currency\": \"USD\",\n  \"dataset_provenance\": {\n")) << text;
    EXPECT_TRUE(text.ends_with("}\n"));
    EXPECT_EQ(written["start_date"], "2024-01-01") << "the date part, no zone conversion";
    EXPECT_EQ(written["end_date"], "1970-01-01");
    EXPECT_EQ(written["record_count"], 1234);
    EXPECT_EQ(written["schema_id"], "universal.ohlcv.v1");
    EXPECT_EQ(written["market_id"], "forex");
    EXPECT_EQ(written["tick_size"], 1e-05);
    EXPECT_EQ(written["volume_semantics"], "tick_volume");
    EXPECT_EQ(written["replay_instrument_context"]["dataset_id"], path.string());
    EXPECT_EQ(sorted(written["dataset_provenance"]),
              R"({"adjustment_policy":"","provider_id":"dukascopy","provider_maturity":"stable","source_symbol":"EUR/USD"})");

    const core::Json plain = repository.write_dataset_metadata("candle", path, "EURUSD", "M1", testing::at("2024-01-01T00:00"),
                                                               testing::at("2024-01-02T00:00"), "Dukascopy");
    EXPECT_EQ(plain.size(), 7U);

    DataRepository without_builder(testing::settings_on(root));
    EXPECT_THROW((void)without_builder.write_dataset_metadata("tick", path, "EURUSD", "Tick",
                                                              testing::at("2024-01-01T00:00"),
                                                              testing::at("2024-01-02T00:00"), "Dukascopy", &dataset),
                 core::RuntimeError);
}

TEST_F(DataRepositoryTest, AnUnusableWorkspaceGivesEmptyListingsAndRefusesEverythingElse) {
    write_file(candles() / "EURUSD_2024-01-01_2024-03-31_M1.csv", CANDLES_WITH_VOLUME);
    fs::remove_all(root);
    write_file(root, "a file where the application root should be");

    EXPECT_TRUE(repository.scan_datasets().empty());
    EXPECT_TRUE(repository.scan().empty());
    EXPECT_TRUE(repository.symbols().empty());
    EXPECT_FALSE(repository.storage_status().valid);
    const std::string message = repository.storage_status().message;
    EXPECT_FALSE(message.empty());
    try {
        (void)repository.add_symbol("EURUSD");
        FAIL();
    } catch (const StorageUnavailableError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
    EXPECT_THROW((void)repository.delete_symbol("EURUSD"), StorageUnavailableError);
    EXPECT_THROW((void)repository.verify_symbol("EURUSD"), StorageUnavailableError);
    EXPECT_THROW((void)repository.publish_universal_dataset(testing::candle_dataset({}), testing::candle_request()),
                 StorageUnavailableError);
}

}  // namespace
}  // namespace tav::storage
