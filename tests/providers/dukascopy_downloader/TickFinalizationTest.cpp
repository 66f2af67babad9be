// Candle buckets, the written batches and the publication of a download's
// outputs from staged hours, on real containers in a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/Cancellation.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"
#include "providers/dukascopy_downloader/TickFinalization.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/ovt_binary_storage.hpp"
#include "support/PublicationKills.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono;

core::UtcTimeNs tick_finalization_test_at(int day, int hour, int minute = 0, int second = 0) {
    return core::UtcTimeNs{sys_days{year{2024} / 1 / day}.time_since_epoch() + hours{hour} + minutes{minute} +
                           seconds{second}};
}

HourTickTable ticks(const std::vector<std::tuple<core::UtcTimeNs, double, double, double>>& rows) {
    HourTickTable t;
    t.frame.volume.emplace();
    for (const auto& [time, bid, ask, volume] : rows) {
        t.frame.time.push_back(time);
        t.frame.bid.push_back(bid);
        t.frame.ask.push_back(ask);
        t.mid.push_back((bid + ask) / 2.0);
        t.frame.volume->push_back(volume);
    }
    return t;
}

TEST(TickFinalization, BucketsAlignToMidnightMondayAndTheFirstOfTheMonth) {
    struct Case {
        const char* timeframe;
        core::UtcTimeNs t, start;
    };
    // 17 January 2024 is a Wednesday.
    const std::vector<Case> cases{{"M1", tick_finalization_test_at(17, 10, 44, 30), tick_finalization_test_at(17, 10, 44)}, {"M5", tick_finalization_test_at(17, 10, 44), tick_finalization_test_at(17, 10, 40)},
                                  {"M15", tick_finalization_test_at(17, 10, 44), tick_finalization_test_at(17, 10, 30)},    {"M30", tick_finalization_test_at(17, 10, 44), tick_finalization_test_at(17, 10, 30)},
                                  {"H1", tick_finalization_test_at(17, 10, 44), tick_finalization_test_at(17, 10)},         {"H4", tick_finalization_test_at(17, 5, 30), tick_finalization_test_at(17, 4)},
                                  {"H4", tick_finalization_test_at(17, 23, 59), tick_finalization_test_at(17, 20)},         {"D1", tick_finalization_test_at(17, 23, 59), tick_finalization_test_at(17, 0)},
                                  {"W1", tick_finalization_test_at(17, 10), tick_finalization_test_at(15, 0)},              {"W1", tick_finalization_test_at(15, 0), tick_finalization_test_at(15, 0)},
                                  {"W1", tick_finalization_test_at(14, 23), tick_finalization_test_at(8, 0)},               {"MN1", tick_finalization_test_at(17, 10), tick_finalization_test_at(1, 0)}};
    for (const auto& c : cases) {
        EXPECT_EQ(bucket_start(c.timeframe, c.t), c.start) << c.timeframe;
    }
    EXPECT_THROW((void)bucket_start("H2", tick_finalization_test_at(1, 0)), core::ValueError);
    EXPECT_TRUE(is_supported_timeframe("MN1"));
    EXPECT_FALSE(is_supported_timeframe("m1"));
}

TEST(TickFinalization, CandlesAreMidPricesAndAllMissingVolumesStayMissing) {
    const double nan = std::nan("");
    const auto candles = resample_ticks(ticks({{tick_finalization_test_at(2, 10, 0, 1), 1.0, 1.2, 2.0},
                                               {tick_finalization_test_at(2, 10, 0, 30), 1.4, 1.6, 3.0},
                                               {tick_finalization_test_at(2, 10, 0, 50), 0.8, 1.0, nan},
                                               {tick_finalization_test_at(2, 10, 2, 0), 2.0, 2.0, nan}}),
                                        "M1");
    ASSERT_EQ(candles.size(), 2U);
    EXPECT_EQ(candles.row(0), (core::CandleRow{core::to_utc_time(tick_finalization_test_at(2, 10)), 1.1, 1.5, 0.9, 0.9, 5.0}));
    EXPECT_EQ(candles.row(1), (core::CandleRow{core::to_utc_time(tick_finalization_test_at(2, 10, 2)), 2.0, 2.0, 2.0, 2.0, std::nullopt}));
    std::string csv;
    append_candle_csv(csv, candles, true, false);
    EXPECT_EQ(csv, "time,open,high,low,close,volume\n2024-01-02 10:00:00,1.1,1.5,0.9,0.9,5.0\n"
                   "2024-01-02 10:02:00,2.0,2.0,2.0,2.0,\n");

    const core::CandleRow a{core::to_utc_time(tick_finalization_test_at(2, 0)), 1.0, 3.0, 0.5, 2.0, 4.0};
    const core::CandleRow b{core::to_utc_time(tick_finalization_test_at(2, 0)), 2.1, 3.5, 0.7, 1.5, 1.0};
    EXPECT_EQ(merge_candle_rows(a, b), (core::CandleRow{b.time, 1.0, 3.5, 0.5, 1.5, 5.0}));
    EXPECT_FALSE(merge_candle_rows(a, core::CandleRow{b.time, 1, 1, 1, 1, std::nullopt}).volume.has_value());
}

TEST(TickFinalization, BatchesDropTicksOutsideTheRangeAndRepeats) {
    // The same ticks staged out of time order and in it.
    const std::vector<std::vector<std::tuple<core::UtcTimeNs, double, double, double>>> orders{
        {{tick_finalization_test_at(2, 10, 5), 1.0, 1.1, 1.0},
         {tick_finalization_test_at(2, 10, 1), 1.0, 1.1, 1.0},   // before the start
         {tick_finalization_test_at(2, 10, 3), 1.2, 1.3, 1.0},   // equal to the previous batch's last
         {tick_finalization_test_at(2, 10, 4), 1.0, 1.1, 1.0},
         {tick_finalization_test_at(2, 10, 4), 1.0, 1.1, 2.0},   // the later of two equal ticks is kept
         {tick_finalization_test_at(2, 10, 4), 1.0, 1.2, 1.0}},
        {{tick_finalization_test_at(2, 10, 1), 1.0, 1.1, 1.0},
         {tick_finalization_test_at(2, 10, 3), 1.2, 1.3, 1.0},
         {tick_finalization_test_at(2, 10, 4), 1.0, 1.1, 1.0},
         {tick_finalization_test_at(2, 10, 4), 1.0, 1.1, 2.0},
         {tick_finalization_test_at(2, 10, 4), 1.0, 1.2, 1.0},
         {tick_finalization_test_at(2, 10, 5), 1.0, 1.1, 1.0}},
    };
    for (const auto& rows : orders) {
        auto batch = ticks(rows);
        const auto last = finalize_batch(batch, tick_finalization_test_at(2, 10, 2), tick_finalization_test_at(2, 11), TickKey{tick_finalization_test_at(2, 10, 3), 1.2, 1.3});
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(*last, (TickKey{tick_finalization_test_at(2, 10, 5), 1.0, 1.1}));
        EXPECT_EQ(batch.frame.time, (std::vector<core::UtcTimeNs>{tick_finalization_test_at(2, 10, 4), tick_finalization_test_at(2, 10, 4), tick_finalization_test_at(2, 10, 5)}));
        EXPECT_EQ(batch.frame.ask, (std::vector<double>{1.1, 1.2, 1.1}));
        EXPECT_EQ(batch.mid.size(), 3U);
        EXPECT_EQ(*batch.frame.volume, (std::vector<double>{2.0, 1.0, 1.0}));
    }
    auto outside = ticks({{tick_finalization_test_at(2, 9), 1.0, 1.1, 1.0}});
    EXPECT_FALSE(finalize_batch(outside, tick_finalization_test_at(2, 10), tick_finalization_test_at(2, 11), std::nullopt).has_value());
    EXPECT_TRUE(outside.empty());
}

class TickPublication : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("tav_tick_publication_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        request.symbol = "EURUSD";
        request.input_symbol = "EUR/USD";
        request.timeframe = "W1";
        request.start = tick_finalization_test_at(15, 0, 30);
        request.end = tick_finalization_test_at(21, 23, 59, 59);
        request.coverage_segments = {{tick_finalization_test_at(15, 0, 30), tick_finalization_test_at(21, 23, 59, 59)}};
        request.tick_folder = folder / "Tick";
        request.candle_folder = folder / "Candle";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    //! 70 staged hours of one week (two batches); the first batch's last tick
    //! is staged again at the start of the second.
    void stage(StreamingTickStore& store) {
        store.append(ticks({{tick_finalization_test_at(15, 0, 10), 1.0, 1.0, 1.0}, {tick_finalization_test_at(15, 0, 40), 1.1, 1.1, 1.0}}));  // the first is early
        for (int h = 1; h < 70; ++h) {
            const auto hour = tick_finalization_test_at(15, 0) + hours{h};
            const double price = 1.0 + h * 0.001;
            store.append(ticks({{hour + minutes{1}, price, price, 1.0}}));
        }
        const auto repeated = tick_finalization_test_at(15, 0) + hours{63} + minutes{1};
        store.append(ticks({{repeated, 1.063, 1.063, 1.0}, {tick_finalization_test_at(18, 0) + hours{2}, 2.0, 2.0, 1.0}}));
    }

    std::filesystem::path folder;
    FinalizationRequest request;
};

TEST_F(TickPublication, PublishesOneTickFileAndOneCandlePerWeekAcrossBatches) {
    StreamingTickStore store;
    stage(store);
    const core::NeverCancelled never;
    const auto result = finalize_staged_ticks(store, request, never);
    ASSERT_TRUE(result.binary_path.has_value());
    EXPECT_EQ(result.binary_path->filename(), "EURUSD_2024-01-15_2024-01-21_003000-235959_ticks.vaza");
    EXPECT_EQ(result.candle_path->filename(), "EURUSD_2024-01-15_2024-01-21_003000-235959_W1.csv");
    EXPECT_FALSE(result.tick_csv_path.has_value());
    ASSERT_TRUE(result.validation.has_value());
    // 1 (the early tick dropped) + 69 hours + 1 (the repeat dropped).
    EXPECT_EQ(result.validation->actual_tick_count, 71);
    ASSERT_EQ(result.candles.size(), 1U);
    const auto week = result.candles.row(0);
    EXPECT_EQ(week.time, core::to_utc_time(tick_finalization_test_at(15, 0)));
    EXPECT_DOUBLE_EQ(week.open, 1.1);
    EXPECT_DOUBLE_EQ(week.close, 2.0);
    EXPECT_DOUBLE_EQ(*week.volume, 71.0);
    storage::OVTBinaryReader reader(*result.binary_path);
    reader.open();
    const auto& metadata = reader.metadata();
    EXPECT_EQ(metadata["total_tick_count"], 71);
    EXPECT_EQ(metadata["backend"], "LEGACY");
    EXPECT_EQ(metadata["coverage_segments"][0]["end"], "2024-01-21T23:59:59");
    EXPECT_EQ(metadata["backend_coverage_segments"][0]["backend"], "LEGACY");
    for (const auto& entry : std::filesystem::directory_iterator(request.tick_folder)) {
        EXPECT_NE(entry.path().extension(), ".part");
        EXPECT_NE(entry.path().extension(), ".csv");
    }
}

// A download's outputs killed at each step of each one's publication: every
// output there is whole, and the one killed after its rename is there. The
// next start of the program removes the working files and the staging.
TEST_F(TickPublication, OutputsKilledAtEachStepAreWholeOrAbsent) {
    request.generate_tick_csv = true;
    // The library's own folders, as the next start meets them.
    const std::filesystem::path root = folder / "app";
    request.tick_folder = root / "workspace" / "Data" / "Tick";
    request.candle_folder = root / "workspace" / "Data" / "Candle";
    const auto next_start = [&] {
        ::setenv("TMPDIR", folder.c_str(), 1);
        (void)StreamingTickStore::remove_stale_folders();
        const storage::DataRepository library(storage::StorageSettings(storage::UserDataManager(
            storage::ApplicationLayout::from_project_root(root), std::nullopt,
            [](const std::string&) { return std::optional<std::string>{}; })));
    };
    const auto names_in = [](const std::filesystem::path& path) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    const std::string stem = "EURUSD_2024-01-15_2024-01-21_003000-235959";
    const auto tick_file = request.tick_folder / (stem + "_ticks.vaza");
    const auto tick_csv = request.tick_folder / (stem + "_ticks.csv");
    const auto candle_csv = request.candle_folder / (stem + "_W1.csv");
    const auto lines_of = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        return lines;
    };
    for (const auto& file : {tick_file, tick_csv, candle_csv}) {
        for (const auto step : {core::PublicationStep::TEMP_WRITTEN, core::PublicationStep::SYNCED,
                                core::PublicationStep::BEFORE_RENAME, core::PublicationStep::RENAMED}) {
            const tav::test::KillPoint point{step, file.filename().string()};
            SCOPED_TRACE(::testing::PrintToString(point));
            std::filesystem::remove_all(folder);
            ASSERT_EQ(tav::test::run_killed_at(point,
                                               [&] {
                                                   // The killed child cannot remove its staging
                                                   // folder: keep it inside the test's own.
                                                   std::filesystem::create_directories(folder);
                                                   ::setenv("TMPDIR", folder.c_str(), 1);
                                                   StreamingTickStore store;
                                                   stage(store);
                                                   const core::NeverCancelled never;
                                                   (void)finalize_staged_ticks(store, request, never);
                                               }),
                      tav::test::KillOutcome::KILLED);
            EXPECT_EQ(std::filesystem::exists(file), step == core::PublicationStep::RENAMED);
            if (std::filesystem::exists(tick_file)) {
                EXPECT_EQ(storage::validate_vaza_publication(tick_file).actual_tick_count, 71);
            }
            if (std::filesystem::exists(tick_csv)) {
                EXPECT_EQ(lines_of(tick_csv), 72U);
            }
            if (std::filesystem::exists(candle_csv)) {
                EXPECT_EQ(lines_of(candle_csv), 2U);
            }
            ASSERT_TRUE(tav::test::run_as_next_start(next_start));
            for (const auto& output : {tick_file, tick_csv, candle_csv}) {
                for (const std::string& name : names_in(output.parent_path())) {
                    EXPECT_TRUE(name == tick_file.filename() || name == tick_csv.filename() ||
                                name == candle_csv.filename())
                        << name;
                }
            }
            EXPECT_EQ(names_in(folder), std::set<std::string>{"app"});
        }
    }
}

TEST_F(TickPublication, TickCsvIsWrittenWhenAskedAndNothingOutsideTheRangePublishesNothing) {
    request.generate_tick_csv = true;
    request.zoned = true;
    StreamingTickStore store;
    stage(store);
    const core::NeverCancelled never;
    const auto result = finalize_staged_ticks(store, request, never);
    ASSERT_TRUE(result.tick_csv_path.has_value());
    std::ifstream in(*result.tick_csv_path);
    std::string header, first;
    std::getline(in, header);
    std::getline(in, first);
    EXPECT_EQ(header, "time,bid,ask,mid,bid_volume,ask_volume,volume");
    EXPECT_EQ(first, "2024-01-15 00:40:00+00:00,1.1,1.1,1.1,,,1.0");

    StreamingTickStore early;
    early.append(ticks({{tick_finalization_test_at(15, 0, 10), 1.0, 1.0, 1.0}}));
    request.tick_folder = folder / "Other";
    const auto nothing = finalize_staged_ticks(early, request, never);
    EXPECT_FALSE(nothing.binary_path.has_value());
    EXPECT_FALSE(std::filesystem::exists(request.tick_folder));
}

TEST_F(TickPublication, CancellingWhileWritingLeavesNoPartFileAndTheOldFileUntouched) {
    std::filesystem::create_directories(request.tick_folder);
    const auto old_file = request.tick_folder / "EURUSD_2024-01-15_2024-01-21_003000-235959_ticks.vaza";
    {
        std::ofstream(old_file) << "old";
    }
    class CancelAfterFirstQuestion final : public core::CancellationToken {
    public:
        bool is_cancelled() const noexcept override { return ++asked_ > 1; }

    private:
        mutable int asked_ = 0;
    } cancel;
    StreamingTickStore store;
    stage(store);
    const auto result = finalize_staged_ticks(store, request, cancel);
    EXPECT_FALSE(result.binary_path.has_value());
    EXPECT_EQ(result.candles.size(), 0U);
    std::ifstream in(old_file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "old");
    for (const auto& dir : {request.tick_folder, request.candle_folder}) {
        if (std::filesystem::exists(dir)) {
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                EXPECT_NE(entry.path().extension(), ".part") << entry.path();
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(request.candle_folder / "EURUSD_2024-01-15_2024-01-21_003000-235959_W1.csv"));
}

TEST_F(TickPublication, ACoordinatorShuttingDownPublishesNothing) {
    std::filesystem::create_directories(request.tick_folder);
    const auto old_file = request.tick_folder / "EURUSD_2024-01-15_2024-01-21_003000-235959_ticks.vaza";
    {
        std::ofstream(old_file) << "old";
    }
    storage::DatasetSourceCoordinator coordinator;
    coordinator.shutdown();
    request.coordinator = &coordinator;
    StreamingTickStore store;
    stage(store);
    const core::NeverCancelled never;
    EXPECT_THROW((void)finalize_staged_ticks(store, request, never), storage::SourceCoordinatorShutdown);
    std::ifstream in(old_file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "old");
    std::vector<std::string> left;
    for (const auto& dir : {request.tick_folder, request.candle_folder}) {
        if (std::filesystem::exists(dir)) {
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                left.push_back(entry.path().filename().string());
            }
        }
    }
    EXPECT_EQ(left, (std::vector<std::string>{old_file.filename().string()}));
}

TEST_F(TickPublication, BatchesLongerThanAChunkAreWrittenWholeInChunkSizedPieces) {
    StreamingTickStore store;
    std::vector<std::tuple<core::UtcTimeNs, double, double, double>> rows;
    for (int i = 0; i < 20'000; ++i) {
        const double price = 1.0 + i * 1e-6;
        rows.emplace_back(tick_finalization_test_at(15, 1) + milliseconds{i * 100}, price, price + 1e-5, i % 7 == 0 ? std::nan("") : 1.0);
    }
    const auto staged = ticks(rows);
    store.append(staged);
    request.timeframe = "H1";
    const core::NeverCancelled never;
    const auto result = finalize_staged_ticks(store, request, never);
    ASSERT_TRUE(result.binary_path.has_value());
    storage::OVTBinaryReader reader(*result.binary_path);
    reader.open();
    ASSERT_EQ(reader.index().size(), 3U);  // 8192 + 8192 + 3616
    const auto written = reader.read_ticks();
    EXPECT_EQ(written.time, staged.frame.time);
    EXPECT_EQ(written.ask, staged.frame.ask);
    ASSERT_EQ(written.volume->size(), staged.frame.volume->size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const double expected = (*staged.frame.volume)[i];
        EXPECT_TRUE(std::isnan(expected) ? std::isnan((*written.volume)[i]) : (*written.volume)[i] == expected) << i;
    }
}

// A download's hours, staged one table an hour, are published a part at a
// time; the same rows staged so that each batch must be handed over whole
// publish the same bytes: the tick file's chunks, the candles carried across
// hours and batches, and the tick CSV. Ticks share milliseconds and repeat
// (the de-duplication), hours hold more than a chunk per batch, and the
// candles of H4 and D1 span many hours and a batch boundary.
TEST_F(TickPublication, HoursPublishedOneAtATimeGiveTheBytesOfWholeBatches) {
    request.start = tick_finalization_test_at(15, 0);
    request.end = tick_finalization_test_at(21, 23, 59, 59);
    request.coverage_segments = {{request.start, request.end}};
    request.generate_tick_csv = true;
    request.instrument_metadata = core::Json{{"creation_timestamp", "2024-02-01T00:00:00"}};
    constexpr int HOURS = 70;  // two batches
    constexpr int TICKS = 300;
    // Two ticks a millisecond; every fifth pair repeats its price with another volume.
    auto hour_ticks = [](int h) {
        std::vector<std::tuple<core::UtcTimeNs, double, double, double>> rows;
        const auto hour = tick_finalization_test_at(15, 0) + hours{h};
        for (int i = 0; i < TICKS; ++i) {
            const int pair = i / 2;
            const double price = 1.1 + 1e-5 * ((h * 37 + pair * 11 + (i % 2 == 1 && pair % 5 != 0 ? 3 : 0)) % 101);
            rows.emplace_back(hour + milliseconds{pair * 23'000}, price, price + 2e-5, 0.1 * (1 + (i * 7) % 13));
        }
        return rows;
    };
    auto slice = [](const std::vector<std::tuple<core::UtcTimeNs, double, double, double>>& rows, std::size_t first,
                    std::size_t last) {
        return ticks({rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(last)});
    };
    auto outputs = [&](StreamingTickStore& store, const std::string& name) {
        auto asked = request;
        asked.tick_folder = folder / name / "Tick";
        asked.candle_folder = folder / name / "Candle";
        const core::NeverCancelled never;
        const auto result = finalize_staged_ticks(store, asked, never);
        std::vector<std::string> bytes;
        for (const auto& path : {result.binary_path, result.candle_path, result.tick_csv_path}) {
            EXPECT_TRUE(path.has_value());
            std::ifstream in(path.value_or(""), std::ios::binary);
            bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        bytes.push_back(std::to_string(result.candles.size()));
        return bytes;
    };
    for (const char* timeframe : {"M1", "H4", "D1"}) {
        SCOPED_TRACE(timeframe);
        request.timeframe = timeframe;
        StreamingTickStore by_hour;
        for (int h = 0; h < HOURS; ++h) {
            by_hour.append(ticks(hour_ticks(h)));
        }
        // The same rows in each batch, but every batch's first hour is split
        // inside a millisecond, which hands the batch over whole; two hours
        // share a table to keep 64 tables a batch.
        StreamingTickStore whole;
        for (int h = 0; h < HOURS; ++h) {
            const auto rows = hour_ticks(h);
            if (h % 64 == 0) {
                whole.append(slice(rows, 0, 101));
                whole.append(slice(rows, 101, rows.size()));
            } else if (h % 64 == 1 && h + 1 < HOURS) {
                auto two = rows;
                const auto next = hour_ticks(h + 1);
                two.insert(two.end(), next.begin(), next.end());
                whole.append(ticks(two));
                ++h;
            } else {
                whole.append(ticks(rows));
            }
        }
        const auto published = outputs(by_hour, std::string("hours_") + timeframe);
        const auto expected = outputs(whole, std::string("whole_") + timeframe);
        ASSERT_EQ(published.size(), expected.size());
        EXPECT_GT(published[0].size(), 100'000U);
        for (std::size_t i = 0; i < published.size(); ++i) {
            EXPECT_TRUE(published[i] == expected[i]) << "output " << i << " differs";
        }
    }
}

}  // namespace
}  // namespace tav::providers::dukascopy
