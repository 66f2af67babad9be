// Writing whole tick and candle tables outside the download flow: names from
// the symbol and the range's dates, contents, the tick file's metadata, and
// replacement of an earlier file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/Errors.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "support/PublicationKills.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono;

core::UtcTimeNs whole_table_writers_test_at(int day, int hour, int minute = 0, int second = 0) {
    return core::UtcTimeNs{sys_days{year{2024} / 1 / day}.time_since_epoch() + hours{hour} + minutes{minute} +
                           seconds{second}};
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class WholeTableWriters : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("tav_whole_table_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        DukascopyDownloaderSettings s;
        s.tick_folder = folder / "Tick";
        s.candle_folder = folder / "Candle";
        s.logs_folder = folder / "Logs";
        s.environment = [](const std::string&) { return std::optional<std::string>{}; };
        s.coordinator = &coordinator;
        downloader.emplace(s);
    }
    void TearDown() override {
        downloader.reset();
        std::filesystem::remove_all(folder);
    }

    static HourTickTable two_ticks() {
        HourTickTable t;
        t.frame.time = {whole_table_writers_test_at(15, 10, 0, 1) + milliseconds{500}, whole_table_writers_test_at(16, 9, 30)};
        t.frame.bid = {1.08512, 1.0901};
        t.frame.ask = {1.08515, 1.0903};
        t.mid = {1.085135, 1.0902};
        t.frame.bid_volume = std::vector<double>{2.25, std::nan("")};
        t.frame.ask_volume = std::vector<double>{1.5, 1.0};
        t.frame.volume = std::vector<double>{3.75, std::nan("")};
        return t;
    }

    std::filesystem::path folder;
    storage::DatasetSourceCoordinator coordinator;
    std::optional<DukascopyDownloader> downloader;
};

TEST_F(WholeTableWriters, TablesAreWrittenUnderTheSymbolAndTheRangeDates) {
    const auto ticks = downloader->save_ticks(two_ticks(), "eur/usd", whole_table_writers_test_at(15, 10), whole_table_writers_test_at(16, 23, 59, 59));
    EXPECT_EQ(ticks, folder / "Tick" / "EURUSD_2024-01-15_2024-01-16_ticks.csv");
    EXPECT_EQ(read_text(ticks), "time,bid,ask,mid,bid_volume,ask_volume,volume\n"
                                "2024-01-15 10:00:01.500000,1.08512,1.08515,1.085135,2.25,1.5,3.75\n"
                                "2024-01-16 09:30:00,1.0901,1.0903,1.0902,,1.0,\n");
    const auto zoned = downloader->save_ticks(HourTickTable{}, "EURUSD", whole_table_writers_test_at(17, 0), whole_table_writers_test_at(17, 5), true);
    EXPECT_EQ(read_text(zoned), "time,bid,ask,mid,bid_volume,ask_volume,volume\n");

    core::CandleSeries candles;
    candles.append(core::to_utc_time(whole_table_writers_test_at(15, 10)), 1.1, 1.5, 0.9, 1.2, 5.0);
    candles.append(core::to_utc_time(whole_table_writers_test_at(15, 11)), 1.2, 1.2, 1.2, 1.2, std::nullopt);
    const auto candle = downloader->save_candles(candles, "gold", "H1", whole_table_writers_test_at(15, 10), whole_table_writers_test_at(15, 11, 30), true);
    EXPECT_EQ(candle, folder / "Candle" / "XAUUSD_2024-01-15_2024-01-15_H1.csv");
    EXPECT_EQ(read_text(candle), "time,open,high,low,close,volume\n"
                                 "2024-01-15 10:00:00+00:00,1.1,1.5,0.9,1.2,5.0\n"
                                 "2024-01-15 11:00:00+00:00,1.2,1.2,1.2,1.2,\n");

    // An earlier file of the same name is replaced, and nothing else is left beside it.
    candles.append(core::to_utc_time(whole_table_writers_test_at(15, 12)), 1.3, 1.3, 1.3, 1.3, 1.0);
    (void)downloader->save_candles(candles, "XAUUSD", "H1", whole_table_writers_test_at(15, 10), whole_table_writers_test_at(15, 11, 30), false);
    EXPECT_NE(read_text(candle).find("2024-01-15 12:00:00,1.3"), std::string::npos);
    EXPECT_EQ(names_in(folder / "Candle"), (std::vector<std::string>{"XAUUSD_2024-01-15_2024-01-15_H1.csv"}));
    EXPECT_EQ(names_in(folder / "Tick"), (std::vector<std::string>{"EURUSD_2024-01-15_2024-01-16_ticks.csv",
                                                                   "EURUSD_2024-01-17_2024-01-17_ticks.csv"}));
}

TEST_F(WholeTableWriters, TheTickFileCarriesTheDownloadMetadataWithoutCoverage) {
    const auto path =
        downloader->save_binary_ticks(two_ticks(), "EURUSD", " eur/usd ", "M5", whole_table_writers_test_at(15, 0), whole_table_writers_test_at(16, 23, 59, 59));
    EXPECT_EQ(path, folder / "Tick" / "EURUSD_2024-01-15_2024-01-16_ticks.vaza");
    storage::OVTBinaryReader reader(path);
    reader.open();
    const auto& m = reader.metadata();
    EXPECT_EQ(m["symbol"], "EURUSD");
    EXPECT_EQ(m["input_symbol"], "EUR/USD");
    EXPECT_EQ(m["provider"], "Dukascopy");
    EXPECT_EQ(m["timeframe"], "Tick");
    EXPECT_EQ(m["provider_timeframe"], "M5");
    EXPECT_EQ(m["data_type"], "tick");
    EXPECT_EQ(m["semantic_resolution"], "Tick");
    EXPECT_EQ(m["start_timestamp"], "2024-01-15T00:00:00");
    EXPECT_EQ(m["end_timestamp"], "2024-01-16T23:59:59");
    EXPECT_EQ(m["total_tick_count"], 2);
    // The datafeed's five decimals, not the pip's four.
    EXPECT_EQ(m["price_precision"], 5);
    EXPECT_DOUBLE_EQ(m["tick_size"].get<double>(), 0.00001);
    EXPECT_EQ(m["application_version"], "Tavrello");
    EXPECT_EQ(m["instrument_type"], "forex");
    EXPECT_EQ(m["calendar_id"], "forex_utc_sun21_fri23");
    for (const char* absent : {"coverage_segments", "coverage_semantics", "backend", "backend_coverage_segments"}) {
        EXPECT_FALSE(m.contains(absent)) << absent;
    }
    const auto ticks = reader.read_ticks();
    ASSERT_EQ(ticks.size(), 2U);
    EXPECT_EQ(ticks.time, two_ticks().frame.time);
    EXPECT_DOUBLE_EQ((*ticks.volume)[0], 3.75);
    EXPECT_TRUE(std::isnan((*ticks.volume)[1]));
    reader.close();
    EXPECT_EQ(names_in(folder / "Tick"), (std::vector<std::string>{"EURUSD_2024-01-15_2024-01-16_ticks.vaza"}));

    // A metal carries its contract keys.
    const auto gold = downloader->save_binary_ticks(HourTickTable{}, "gold", "gold", "H1", whole_table_writers_test_at(15, 0), whole_table_writers_test_at(15, 1), true);
    storage::OVTBinaryReader metal(gold);
    metal.open();
    EXPECT_EQ(metal.metadata()["symbol"], "XAUUSD");
    EXPECT_EQ(metal.metadata()["start_timestamp"], "2024-01-15T00:00:00+00:00");
    EXPECT_EQ(metal.metadata()["contract_specification_id"], "METAL_CFD_XAUUSD_100");
    EXPECT_EQ(metal.metadata()["total_tick_count"], 0);
}

// Each output killed at each step of its publication holds the earlier table
// or the whole new one, and the next write replaces it.
TEST_F(WholeTableWriters, OutputsKilledAtEachStepHoldTheEarlierOrTheNewTable) {
    const auto start = whole_table_writers_test_at(15, 0);
    const auto end = whole_table_writers_test_at(16, 23, 59, 59);
    const auto candles_of = [](int count) {
        core::CandleSeries candles;
        for (int i = 0; i < count; ++i) {
            candles.append(core::to_utc_time(whole_table_writers_test_at(15, 10 + i)), 1.1, 1.5, 0.9, 1.2, 5.0);
        }
        return candles;
    };
    HourTickTable one_tick = two_ticks();
    for (auto* column : {&one_tick.frame.bid, &one_tick.frame.ask, &one_tick.mid, &*one_tick.frame.bid_volume,
                         &*one_tick.frame.ask_volume, &*one_tick.frame.volume}) {
        column->resize(1);
    }
    one_tick.frame.time.resize(1);
    const struct {
        const char* file_name;
        std::function<std::filesystem::path(bool newer)> write;
        std::function<std::size_t(const std::filesystem::path&)> rows;
    } roads[] = {
        {"EURUSD_2024-01-15_2024-01-16_ticks.csv",
         [&](bool newer) { return downloader->save_ticks(newer ? two_ticks() : one_tick, "EURUSD", start, end); },
         [](const std::filesystem::path& path) {
             const std::string text = read_text(path);
             return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
         }},
        {"EURUSD_2024-01-15_2024-01-16_H1.csv",
         [&](bool newer) { return downloader->save_candles(candles_of(newer ? 2 : 1), "EURUSD", "H1", start, end); },
         [](const std::filesystem::path& path) {
             const std::string text = read_text(path);
             return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
         }},
        {"EURUSD_2024-01-15_2024-01-16_ticks.vaza",
         [&](bool newer) {
             return downloader->save_binary_ticks(newer ? two_ticks() : one_tick, "EURUSD", "EURUSD", "M5", start, end);
         },
         [](const std::filesystem::path& path) {
             storage::OVTBinaryReader reader(path);
             reader.open();
             return reader.read_ticks().size();
         }},
    };
    for (const auto& road : roads) {
        for (const auto step : {core::PublicationStep::TEMP_WRITTEN, core::PublicationStep::SYNCED,
                                core::PublicationStep::BEFORE_RENAME, core::PublicationStep::RENAMED}) {
            const tav::test::KillPoint point{step, road.file_name};
            SCOPED_TRACE(::testing::PrintToString(point));
            const std::filesystem::path path = road.write(false);
            ASSERT_EQ(tav::test::run_killed_at(point, [&] { (void)road.write(true); }), tav::test::KillOutcome::KILLED);
            EXPECT_EQ(road.rows(path), step == core::PublicationStep::RENAMED ? 2U : 1U);
            (void)road.write(true);
            EXPECT_EQ(road.rows(path), 2U);
        }
    }
}

TEST_F(WholeTableWriters, UnsafeSymbolsAndTimeframesNameNoFile) {
    core::CandleSeries candles;
    candles.append(core::to_utc_time(whole_table_writers_test_at(15, 10)), 1.0, 1.0, 1.0, 1.0, 1.0);
    EXPECT_THROW((void)downloader->save_ticks(two_ticks(), "..\\..\\EURUSD", whole_table_writers_test_at(15, 0), whole_table_writers_test_at(15, 1)), core::ValueError);
    EXPECT_THROW((void)downloader->save_candles(candles, "EURUSD", "../H1", whole_table_writers_test_at(15, 0), whole_table_writers_test_at(15, 1)), core::ValueError);
    EXPECT_THROW((void)downloader->save_binary_ticks(two_ticks(), "EUR\\USD", "EURUSD", "M1", whole_table_writers_test_at(15, 0), whole_table_writers_test_at(15, 1)),
                 core::ValueError);
    EXPECT_THROW((void)downloader->save_binary_ticks(two_ticks(), "EURUSD", "EURUSD", "M2", whole_table_writers_test_at(15, 0), whole_table_writers_test_at(15, 1)),
                 core::ValueError);
    EXPECT_FALSE(std::filesystem::exists(folder / "Tick"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Candle"));
}

}  // namespace
}  // namespace tav::providers::dukascopy
