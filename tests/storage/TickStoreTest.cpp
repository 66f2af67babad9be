// tests/storage/TickStoreTest.cpp
#include "storage/TickStore.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"
#include "storage/TempFolder.hpp"
#include "storage/TickStoreContract.hpp"
#include "storage/volume_capability.hpp"

namespace tav::storage::testing {
namespace {

namespace fs = std::filesystem;

struct TickStoreTraits {
    using Store = TickStore;
    // The in-memory store searches by epoch milliseconds.
    static constexpr std::int64_t SEEK_RESOLUTION_US = 1000;
    static std::unique_ptr<Store> make_open_store(const std::vector<Tick>& ticks) {
        auto store = std::make_unique<Store>();
        store->open(std::span<const Tick>(ticks));
        return store;
    }
};

using InMemoryStores = ::testing::Types<TickStoreTraits>;
INSTANTIATE_TYPED_TEST_SUITE_P(InMemory, TickStoreContract, InMemoryStores);

core::UtcTimeNs at(std::string_view iso) {
    return core::parse_iso_datetime(iso).value().utc_ns().value();
}

template <class E, class F>
void expect_error(F&& action, std::string_view message) {
    try {
        action();
        ADD_FAILURE() << "expected an error: " << message;
    } catch (const E& error) {
        EXPECT_EQ(error.what(), message);
    }
}

class TickStoreFiles : public ::testing::Test {
protected:
    fs::path csv(const std::string& name, const std::string& text) {
        const fs::path path = folder_.path() / name;
        write_file(path, text);
        return path;
    }
    fs::path root() const { return folder_.path() / "Chunks"; }

    TempFolder folder_;
    TickStore store_;
};

TEST_F(TickStoreFiles, HeaderVariantsLoadAndPickTheirColumns) {
    struct Case {
        const char* name;
        std::string text;
        double mid;
        double volume;  // NaN: none
    };
    const Case cases[] = {
        {"blanks and capitals", " Time ,BID,Ask\n2024-01-02 10:00:00,1.5,1.7\n", 1.6, NAN},
        {"own mid, other columns ignored", "flag,time,bid,ask,mid\nx,2024-01-02T10:00:00Z,1.5,1.7,1.65\n", 1.65, NAN},
        {"volume wins over side volumes", "time,bid,ask,volume,bid_volume\n2024-01-02 10:00,1.5,1.7,3,9\n", 1.6, 3.0},
        {"quoted fields", "\"time\",\"bid\",\"ask\"\n\"2024-01-02 10:00:00\",\"1.5\",\"1.7\"\n", 1.6, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& table = store_.load_csv(csv("eurusd_sample.csv", c.text));
        ASSERT_EQ(table.size(), 1u);
        const Tick tick = store_.get_tick(0);
        EXPECT_EQ(tick.timestamp(), at("2024-01-02T10:00:00"));
        EXPECT_EQ(tick.bid(), 1.5);
        EXPECT_EQ(tick.mid(), c.mid);
        EXPECT_TRUE(std::isnan(c.volume) ? std::isnan(tick.volume()) : tick.volume() == c.volume);
        EXPECT_EQ(store_.metadata().symbol, "EURUSD");
        EXPECT_EQ(store_.path(), folder_.path() / "eurusd_sample.csv");
    }
}

TEST_F(TickStoreFiles, SideVolumesDeriveTheVolumeAndItsCapability) {
    store_.load_csv(csv("x.csv",
                        "time,bid,ask,bid_volume,ask_volume\n"
                        "2024-01-02 10:00:00,1,2,1.5,\n"
                        "2024-01-02 10:00:01,1,2,1,2\n"
                        "2024-01-02 10:00:02,1,2,,\n"));
    const auto volumes = store_.dataframe().volumes();
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0], 1.5);
    EXPECT_EQ(volumes[1], 3.0);
    EXPECT_TRUE(std::isnan(volumes[2]));
    const VolumeCapability capability = dataframe_volume_capability(&store_.dataframe());
    EXPECT_EQ(capability, VolumeCapability(VolumeSemantics::DERIVED_ACTIVITY, "bid_volume+ask_volume",
                                           VolumeQuality::PROVIDER_DECLARED));

    // Side columns without a single value derive nothing.
    store_.load_csv(csv("y.csv", "time,bid,ask,bid_volume\n2024-01-02 10:00:00,1,2,\n"));
    EXPECT_FALSE(dataframe_volume_capability(&store_.dataframe()).available());
    // A plain volume column with activity is derived activity of unknown provenance.
    store_.load_csv(csv("z.csv", "time,bid,ask,volume\n2024-01-02 10:00:00,1,2,4\n"));
    EXPECT_EQ(dataframe_volume_capability(&store_.dataframe()).source_field, "volume");
}

TEST_F(TickStoreFiles, ColumnsGoByTheTickImportersNames) {
    // The system's own tick files say "timestamp"; the importers' other names load as well.
    struct Case {
        const char* header;
        const char* row;
    };
    const std::vector<Case> cases{
        {"timestamp,bid,ask,mid,volume", "2024-03-04T00:00:05.250Z,1.08001,1.08003,1.08002,7"},
        {" Date Time ,Bid Price,ask_price,Tick Volume", "2024-03-04 00:00:05.250,1.08001,1.08003,7"},
        {"DATETIME,BIDPRICE,AskPrice,vol", "2024-03-04 00:00:05.25,1.08001,1.08003,7"},
    };
    for (const Case& c : cases) {
        store_.load_csv(csv("aliases.csv", std::string(c.header) + "\n" + c.row + "\n"));
        ASSERT_EQ(store_.total_ticks(), 1) << c.header;
        const storage::Tick tick = store_.next_tick();
        EXPECT_EQ(tick.timestamp_ms(), 1'709'510'405'250) << c.header;
        EXPECT_DOUBLE_EQ(tick.bid(), 1.08001) << c.header;
        EXPECT_DOUBLE_EQ(tick.ask(), 1.08003) << c.header;
        EXPECT_DOUBLE_EQ(tick.volume(), 7.0) << c.header;
    }
    expect_error<core::ValueError>([&] { store_.load_csv(csv("prices.csv", "date,price,size\n")); },
                                   "Tick CSV is missing required columns: time, bid, ask");
}

TEST_F(TickStoreFiles, InvalidRowsAreDroppedAndEqualTimesKeepFileOrder) {
    store_.load_csv(csv("x.csv",
                        "time,bid,ask\n"
                        "2024-01-02 10:00:02,3,4\n"
                        "not a time,1,2\n"
                        "2024-01-02 10:00:01,abc,2\n"
                        "2024-01-02 10:00:01,1,\n"
                        "2024-01-02 10:00:00,5,6\n"
                        "2024-01-02 10:00:02,7,8\n"
                        "2024-01-02 10:00:02,9,10\n"));
    const auto bids = store_.dataframe().bids();
    EXPECT_EQ(std::vector<double>(bids.begin(), bids.end()), (std::vector<double>{5, 3, 7, 9}));
    EXPECT_EQ(store_.metadata().tick_count, 4);
}

TEST_F(TickStoreFiles, LoadErrorsKeepThePreviousContent) {
    store_.load_csv(csv("good.csv", "time,bid,ask\n2024-01-02 10:00:00,1,2\n"));
    (void)store_.next_tick();
    expect_error<core::FileNotFoundError>([&] { store_.load_csv(folder_.path() / "missing.csv"); },
                                          "Tick CSV was not found: " + (folder_.path() / "missing.csv").string());
    expect_error<core::ValueError>([&] { store_.load_csv(csv("cols.csv", "TIME,volume\n")); },
                                   "Tick CSV is missing required columns: bid, ask");
    expect_error<core::ValueError>([&] { store_.load_csv(csv("empty.csv", "")); },
                                   "Tick CSV is missing required columns: time, bid, ask");
    expect_error<core::ValueError>([&] { store_.load_csv(csv("bad.csv", "time,bid,ask\nx,1,2\n2024-01-02,y,2\n")); },
                                   "No valid tick rows were found.");
    EXPECT_EQ(store_.total_ticks(), 1);
    EXPECT_EQ(store_.current_index(), 0);
    EXPECT_EQ(store_.path(), folder_.path() / "good.csv");
}

TEST_F(TickStoreFiles, TimingsCoverEveryStage) {
    const auto load = store_.load_csv_with_timings(csv("x.csv", "time,bid,ask\n2024-01-02 10:00:00,1,2\n"));
    EXPECT_EQ(&load.table, &store_.dataframe());
    const core::Json timings = load.timings.to_json();
    EXPECT_EQ(core::dump_json(core::Json(timings.items().begin().key())), "\"csv_read_ms\"");
    for (const char* key : {"csv_read_ms", "normalize_ms", "array_build_ms", "total_ms"}) {
        EXPECT_GE(timings.at(key).get<double>(), 0.0) << key;
    }
    EXPECT_GE(load.timings.total_ms, load.timings.csv_read_ms);
}

TEST(TickStoreTest, SeekComparesAtMillisecondsAndWordsItsErrors) {
    const std::vector<Tick> ticks = {Tick::from_bid_ask(at("2024-01-02T10:00:00.0001"), 1, 2),
                                     Tick::from_bid_ask(at("2024-01-02T10:00:00.002"), 1, 2)};
    TickStore store;
    store.open(std::span<const Tick>(ticks));
    EXPECT_EQ(store.seek_timestamp(at("2024-01-02T10:00:00.0005")), ticks[0]);
    EXPECT_EQ(store.seek_timestamp(at("2024-01-02T10:00:00.0015")), ticks[1]);
    expect_error<InvalidSeek>([&] { store.seek_timestamp(at("2024-01-02T10:00:00.003")); },
                              "No tick exists at or after timestamp: 2024-01-02 10:00:00.003000");
    EXPECT_EQ(store.current_index(), 1);
    EXPECT_EQ(store.find_tick_index_at_or_after(at("2024-01-02T10:00:00.0009")), 0);
    EXPECT_EQ(store.find_tick_index_at_or_after(at("2030-01-01")), 1);

    expect_error<InvalidSeek>([&] { store.seek_index(2); }, "Tick index out of range: 2");
    expect_error<core::IndexError>([&] { (void)store.get_tick(-1); }, "Tick index out of range: -1");
    store.reset();
    expect_error<InvalidSeek>([&] { (void)store.current_tick(); }, "TickStore cursor is not positioned.");
    expect_error<BeginningOfStream>([&] { store.previous_tick(); },
                                    "TickStore is already at the beginning of the stream.");
    (void)store.seek_index(1);
    expect_error<EndOfStream>([&] { (void)store.peek_next(); }, "TickStore is already at the end of the stream.");

    EXPECT_EQ(store.get_ticks(-5, 1).size(), 1u);
    EXPECT_EQ(store.get_ticks(1, 0).size(), 0u);
    EXPECT_EQ(store.get_ticks(5, 9).size(), 0u);

    store.open(std::span<const Tick>{});
    EXPECT_EQ(store.find_tick_index_at_or_after(at("2024-01-02")), 0);
    expect_error<InvalidSeek>([&] { store.seek_timestamp(at("2024-01-02")); }, "Cannot seek an empty TickStore.");
}

TEST(TickStoreTest, OpenOptionsAndTheMetadataItBuilds) {
    TickStore store;
    expect_error<TickStoreError>([&] { store.open(std::nullopt, {{"prefetch", "1"}, {"chunk", "2"}}); },
                                 "Unsupported TickStore open option(s): chunk, prefetch");

    struct Case {
        double second_ask;
        const char* mode;
    };
    for (const Case c : {Case{1.1004, "fixed"}, Case{1.1005, "variable"}}) {
        const std::vector<Tick> ticks = {Tick::from_bid_ask(at("2024-01-02T10:00:00"), 1.1, 1.1002),
                                         Tick::from_bid_ask(at("2024-01-02T10:00:01"), 1.1002, c.second_ask)};
        store.open(std::span<const Tick>(ticks));
        const TickStoreMetadata built = store.metadata();
        EXPECT_EQ(built.timeframe, "Tick");
        EXPECT_EQ(built.price_digits, 4);
        EXPECT_EQ(built.spread_mode, c.mode);
        EXPECT_EQ(built.first_timestamp, ticks[0].timestamp());
        EXPECT_EQ(built.last_timestamp, ticks[1].timestamp());
        EXPECT_EQ(built.symbol, std::nullopt);
        EXPECT_EQ(store.path(), std::nullopt);
    }
    core::TickSeries own_mid;
    own_mid.append(core::TickRow{core::UtcTime{}, 1.08345, 1.08347, 1.083455, std::nullopt});
    store.open(own_mid);
    EXPECT_EQ(store.metadata().price_digits, 6);

    TickStoreMetadata given;
    given.symbol = "GBPUSD";
    given.tick_count = 9;
    given.first_timestamp = at("2024-01-02T10:00:00.5");
    store.open(std::nullopt, TickStore::metadata_option(given));
    EXPECT_EQ(store.metadata(), given);
    EXPECT_EQ(store.total_ticks(), 0);
    expect_error<TickStoreError>([&] { store.open(std::nullopt, {{"metadata", "{\"colour\": 1}"}}); },
                                 "TickStore open option 'metadata' is not valid: unknown field colour");

    store.close();
    EXPECT_EQ(store.metadata().tick_count, 0);
    EXPECT_EQ(store.metadata().timeframe, "Tick");
    EXPECT_FALSE(store.has_next());
}

TEST(TickStoreTest, InMemoryTablesAreNormalisedAndKeepTheirCapability) {
    core::TickSeries table;
    table.append(core::TickRow{core::from_epoch_us(3), 3, 4, 3.5, 7.0});
    table.append(core::TickRow{core::from_epoch_us(1), NAN, 4, 3.5, std::nullopt});
    table.append(core::TickRow{core::from_epoch_us(1), 1, 2, 1.25, std::nullopt});
    const VolumeCapability declared(VolumeSemantics::REAL_EXCHANGE_VOLUME, "volume", VolumeQuality::VERIFIED);
    apply_volume_capability(table, declared);
    TickStore store;
    store.open(table);
    ASSERT_EQ(store.total_ticks(), 2);
    EXPECT_EQ(store.get_tick(0), Tick(core::from_epoch_ns(1000), 1, 2, 1.25));
    EXPECT_EQ(store.get_tick(1), Tick(core::from_epoch_ns(3000), 3, 4, 3.5, 7.0));
    EXPECT_EQ(dataframe_volume_capability(&store.dataframe()), declared);

    core::TickSeries invalid;
    invalid.append(core::TickRow{core::from_epoch_us(1), 1, NAN, 1, std::nullopt});
    store.open(invalid);
    EXPECT_EQ(store.total_ticks(), 0);
}

TEST_F(TickStoreFiles, ZonedTimesBecomeUtc) {
    store_.load_csv(csv("x.csv", "time,bid,ask\n2024-01-02T01:00:00+02:00,1,2\n2024-01-02 00:00:00,1,2\n"));
    EXPECT_TRUE(store_.timestamps_have_zone());
    EXPECT_EQ(store_.get_tick(0).timestamp(), at("2024-01-01T23:00:00"));
    EXPECT_EQ(store_.get_tick(1).timestamp(), at("2024-01-02T00:00:00"));
    EXPECT_EQ(TickStore::symbol_from_file_name("_x.csv"), "UNKNOWN");
    EXPECT_EQ(TickStore::symbol_from_file_name("/a/xauusd_2024_ticks.csv"), "XAUUSD");
}

// --- Day-chunk files ---------------------------------------------------------------

const std::string TWO_DAYS =
    "time,bid,ask,volume\n"
    "2024-02-01 00:00:01,1.25,1.75,\n"
    "2024-01-31 23:59:59.5,1.5,2,2\n"
    "2024-01-31 10:00:00,1,1.5,1\n";

TEST_F(TickStoreFiles, ImportWritesDayFilesAndAnIndexAndReimportReplacesThem) {
    const fs::path source = csv("eurusd_ticks.csv", TWO_DAYS);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Two-row blocks: the first block covers both days, so both files are
        // written by two blocks, out of time order.
        const fs::path index = TickStore::import_csv_to_chunks(source, std::nullopt, "local_csv", 2, root());
        EXPECT_EQ(index, root() / "EURUSD" / "index.json");
        EXPECT_EQ(tree(root()),
                  (std::vector<std::string>{"EURUSD/", "EURUSD/2024/", "EURUSD/2024/01/",
                                            "EURUSD/2024/01/EURUSD_2024-01-31_ticks.csv", "EURUSD/2024/02/",
                                            "EURUSD/2024/02/EURUSD_2024-02-01_ticks.csv", "EURUSD/index.json"}));
        EXPECT_EQ(read_file(root() / "EURUSD/2024/01/EURUSD_2024-01-31_ticks.csv"),
                  "timestamp,bid,ask,mid,volume\n"
                  "2024-01-31 23:59:59.500000,1.5,2.0,1.75,2.0\n"
                  "2024-01-31 10:00:00,1.0,1.5,1.25,1.0\n");
        EXPECT_EQ(read_file(root() / "EURUSD/2024/02/EURUSD_2024-02-01_ticks.csv"),
                  "timestamp,bid,ask,mid,volume\n"
                  "2024-02-01 00:00:01,1.25,1.75,1.5,\n");
        EXPECT_EQ(read_file(index),
                  R"({
  "version": 1,
  "symbol": "EURUSD",
  "chunks": [
    {
      "symbol": "EURUSD",
      "path": "EURUSD/2024/01/EURUSD_2024-01-31_ticks.csv",
      "start_timestamp": "2024-01-31T10:00:00",
      "end_timestamp": "2024-01-31T23:59:59.500000",
      "tick_count": 2,
      "date": "2024-01-31",
      "source": "local_csv"
    },
    {
      "symbol": "EURUSD",
      "path": "EURUSD/2024/02/EURUSD_2024-02-01_ticks.csv",
      "start_timestamp": "2024-02-01T00:00:01",
      "end_timestamp": "2024-02-01T00:00:01",
      "tick_count": 1,
      "date": "2024-02-01",
      "source": "local_csv"
    }
  ]
})");
    }
}

TEST_F(TickStoreFiles, LoadRangeReadsTheIndexedDaysWithinClosedBounds) {
    TickStore::import_csv_to_chunks(csv("eurusd.csv", TWO_DAYS), "eurusd", "feed", 500, root());
    const auto& table = store_.load_range("EurUsd", "2024-01-31T10:00:00", "2024-02-01T00:00:01", root());
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(store_.get_tick(0).bid(), 1.0);  // sorted again after reading
    EXPECT_EQ(store_.get_tick(1).timestamp(), at("2024-01-31T23:59:59.5"));
    EXPECT_TRUE(std::isnan(store_.get_tick(2).volume()));
    EXPECT_EQ(store_.path(), root() / "EURUSD" / "index.json");
    EXPECT_EQ(store_.metadata().symbol, "EURUSD");
    EXPECT_EQ(store_.load_range("EURUSD", "2024-01-31T10:00:00.000001", "2024-02-01", root()).size(), 1u);

    expect_error<core::ValueError>([&] { store_.load_range("EURUSD", "2024-01-31", "2024-01-31", root()); },
                                   "Tick range end must be after start.");
    expect_error<core::ValueError>([&] { store_.load_range("EURUSD", "2024-03-01", "2024-03-02", root()); },
                                   "No tick chunks were found for the selected range.");
    expect_error<core::FileNotFoundError>(
        [&] { store_.load_range("GBPUSD", "2024-01-01", "2024-01-02", root()); },
        "Tick chunk index was not found: " + (root() / "GBPUSD" / "index.json").string());
    EXPECT_EQ(store_.total_ticks(), 1);  // the failures kept the last load
}

TEST_F(TickStoreFiles, AnIndexNamingAFileOutsideTheSymbolsFolderIsRefusedAndTheFileNotRead) {
    TickStore::import_csv_to_chunks(csv("eurusd.csv", TWO_DAYS), "eurusd", "feed", 500, root());
    const fs::path outside = csv("other_ticks.csv", "timestamp,bid,ask,mid,volume\n2024-01-31 11:00:00,7,8,7.5,1\n");
    const fs::path index_path = root() / "EURUSD" / "index.json";
    const core::Json index = core::read_json_file(index_path);
    for (const std::string& named : {outside.string(), std::string("EURUSD/../../other_ticks.csv"),
                                     std::string("GBPUSD/2024/01/GBPUSD_2024-01-31_ticks.csv"), std::string("EURUSD")}) {
        core::Json damaged = index;
        damaged["chunks"][0]["path"] = named;
        write_file(index_path, damaged.dump());
        expect_error<core::ValueError>([&] { store_.load_range("EURUSD", "2024-01-31", "2024-02-02", root()); },
                                       "Tick chunk index entry names a file outside its folder: " + named);
    }
    write_file(index_path, index.dump());
    EXPECT_EQ(store_.load_range("EURUSD", "2024-01-31", "2024-02-02", root()).size(), 3u);
}

TEST_F(TickStoreFiles, ZonedImportWritesOffsets) {
    TickStore::import_csv_to_chunks(csv("eurusd.csv", "time,bid,ask\n2024-01-31T10:00:00Z,1,2\n"), std::nullopt,
                                    "local_csv", 10, root());
    EXPECT_EQ(read_file(root() / "EURUSD/2024/01/EURUSD_2024-01-31_ticks.csv"),
              "timestamp,bid,ask,mid,volume\n2024-01-31 10:00:00+00:00,1.0,2.0,1.5,\n");
    const core::Json index = core::read_json_file(root() / "EURUSD" / "index.json");
    EXPECT_EQ(index["chunks"][0]["start_timestamp"], "2024-01-31T10:00:00+00:00");
    EXPECT_EQ(store_.load_range("EURUSD", "2024-01-31", "2024-02-01", root()).size(), 1u);
    EXPECT_TRUE(store_.timestamps_have_zone());
}

TEST_F(TickStoreFiles, FailedImportLeavesTheEarlierDayFilesAndIndexUntouched) {
    TickStore::import_csv_to_chunks(csv("eurusd.csv", TWO_DAYS), std::nullopt, "local_csv", 500, root());
    const std::vector<std::string> before_tree = tree(root());
    const std::string before_day = read_file(root() / "EURUSD/2024/01/EURUSD_2024-01-31_ticks.csv");
    const std::string before_index = read_file(root() / "EURUSD" / "index.json");

    // The first block is valid and touches 2024-01-31; the second has no valid row.
    const fs::path broken = csv("eurusd_broken.csv",
                                "time,bid,ask\n2024-01-31 11:00:00,5,6\n2024-01-31 12:00:00,5,6\nbad,1,2\nx,y,z\n");
    expect_error<core::ValueError>(
        [&] { TickStore::import_csv_to_chunks(broken, "EURUSD", "local_csv", 2, root()); },
        "No valid tick rows were found.");
    expect_error<core::ValueError>(
        [&] { TickStore::import_csv_to_chunks(csv("eurusd_empty.csv", "time,bid,ask\n"), "EURUSD", "x", 2, root()); },
        "No valid tick rows were found.");
    expect_error<core::ValueError>(
        [&] { TickStore::import_csv_to_chunks(csv("eurusd_cols.csv", "time,bid\n"), std::nullopt, "x", 2, root()); },
        "Tick CSV is missing required columns: ask");

    EXPECT_EQ(tree(root()), before_tree);  // no staged file left behind either
    EXPECT_EQ(read_file(root() / "EURUSD/2024/01/EURUSD_2024-01-31_ticks.csv"), before_day);
    EXPECT_EQ(read_file(root() / "EURUSD" / "index.json"), before_index);
    expect_error<core::FileNotFoundError>(
        [&] { TickStore::import_csv_to_chunks(folder_.path() / "none.csv"); },
        "Tick CSV was not found: " + (folder_.path() / "none.csv").string());
}

TEST(TickStoreTest, ChunkRootFollowsTheWorkspace) {
    TempFolder folder;
    const fs::path previous = TickStore::chunk_root();
    TickStore::set_chunk_root(folder.path() / "Data" / "Tick" / "Chunks");
    EXPECT_EQ(TickStore::chunk_root(), folder.path() / "Data" / "Tick" / "Chunks");
    TickStore::set_chunk_root(previous);
    EXPECT_EQ(previous.filename(), "Chunks");
    EXPECT_EQ(previous.parent_path().filename(), "Tick");
}

}  // namespace
}  // namespace tav::storage::testing
