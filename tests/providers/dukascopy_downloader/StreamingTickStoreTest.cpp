// Spilling parsed hours to private files in batches and reading them back in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "providers/dukascopy_downloader/StageProfiler.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"

namespace tav::providers::dukascopy {
namespace {

HourTickTable hour_table(int hour, int rows) {
    HourTickTable t;
    t.frame.volume.emplace();
    t.frame.bid_volume.emplace();
    t.frame.ask_volume.emplace();
    for (int i = 0; i < rows; ++i) {
        t.frame.time.push_back(core::UtcTimeNs{std::chrono::hours(hour) + std::chrono::milliseconds(i)});
        t.frame.bid.push_back(1.0 + hour);
        t.frame.ask.push_back(1.5 + hour);
        t.mid.push_back(1.25 + hour);
        t.frame.bid_volume->push_back(i);
        t.frame.ask_volume->push_back(2.0 * i);
        t.frame.volume->push_back(3.0 * i);
    }
    return t;
}

TEST(StreamingTickStore, SpillsEverySixtyFourHoursAndReadsThemBackInOrder) {
    StageProfiler profiler;
    StreamingTickStore store(&profiler);
    const auto folder = store.folder();
    EXPECT_TRUE(folder.filename().string().starts_with("dukascopy_ticks_"));
    HourTickTable expected;
    for (int hour = 0; hour < 130; ++hour) {
        const auto table = hour_table(hour, 1 + hour % 3);
        expected.append(table);
        store.append(table);
        store.append(HourTickTable{});  // empty hours are ignored
        if (hour == 62) {
            EXPECT_TRUE(store.spill_files().empty());
        }
        if (hour == 63) {
            ASSERT_EQ(store.spill_files().size(), 1U);
            EXPECT_EQ(store.spill_files()[0].stem(), "ticks_000000");
        }
        if (hour == 127) {
            ASSERT_EQ(store.spill_files().size(), 2U);
            EXPECT_EQ(store.spill_files()[1].stem(), "ticks_000001");
        }
    }
    EXPECT_EQ(store.row_count(), expected.size());
    EXPECT_EQ(store.spill_files().size(), 2U) << "the last two hours wait for the first read";

    std::vector<std::size_t> first_pass;
    HourTickTable read_back;
    store.iter_dataframes([&](const HourTickTable& t) {
        first_pass.push_back(t.size());
        read_back.append(t);
    });
    EXPECT_EQ(store.spill_files().size(), 3U);
    EXPECT_EQ(first_pass.size(), 3U);
    EXPECT_EQ(read_back, expected);

    std::vector<std::size_t> second_pass;
    store.iter_dataframes([&](const HourTickTable& t) { second_pass.push_back(t.size()); });
    EXPECT_EQ(second_pass, first_pass);
    EXPECT_EQ(store.to_dataframe(), expected);

    store.close();
    EXPECT_FALSE(std::filesystem::exists(folder));
    const auto profile = profiler.snapshot();
    EXPECT_EQ(profile["streaming_chunk_write"]["call_count"], 3);
    EXPECT_EQ(profile["streaming_chunk_load"]["call_count"], 1);
    EXPECT_EQ(profile["cleanup"]["call_count"], 1);
}

TEST(StreamingTickStore, OnlyEmptyHoursLeaveNothingBehind) {
    std::filesystem::path folder;
    {
        StreamingTickStore store;
        folder = store.folder();
        for (int i = 0; i < 70; ++i) {
            store.append(HourTickTable{});
        }
        EXPECT_EQ(store.row_count(), 0U);
        int visits = 0;
        store.iter_dataframes([&](const HourTickTable&) { ++visits; });
        EXPECT_EQ(visits, 0);
        EXPECT_TRUE(store.to_dataframe().empty());
        EXPECT_TRUE(store.spill_files().empty());
        // A run that fails before closing still leaves no folder: the store closes on release.
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(StreamingTickStore, ADamagedSpillFileFailsTheReadAndCloseStillCleansUp) {
    StreamingTickStore store;
    store.append(hour_table(1, 5));
    (void)store.to_dataframe();
    std::filesystem::resize_file(store.spill_files()[0], 20);
    EXPECT_THROW(store.iter_dataframes([](const HourTickTable&) {}), core::OsError);
    const auto folder = store.folder();
    store.close();
    EXPECT_FALSE(std::filesystem::exists(folder));
    store.append(hour_table(2, 1));
    EXPECT_THROW((void)store.to_dataframe(), core::RuntimeError) << "nothing is staged after close";
}

TEST(StreamingTickStore, HoursWithoutVolumesKeepTheirRowsMissing) {
    StreamingTickStore store;
    auto no_volume = hour_table(2, 2);
    no_volume.frame.volume.reset();
    no_volume.frame.bid_volume.reset();
    no_volume.frame.ask_volume.reset();
    store.append(hour_table(1, 3));
    store.append(no_volume);
    const auto all = store.to_dataframe();
    ASSERT_EQ(all.size(), 5U);
    ASSERT_TRUE(all.frame.volume.has_value());
    EXPECT_DOUBLE_EQ((*all.frame.volume)[2], 6.0);
    EXPECT_TRUE(std::isnan((*all.frame.volume)[3]));
    EXPECT_TRUE(std::isnan((*all.frame.ask_volume)[4]));
    EXPECT_EQ(all.frame.time, (std::vector<core::UtcTimeNs>{hour_table(1, 3).frame.time[0], hour_table(1, 3).frame.time[1],
                                                            hour_table(1, 3).frame.time[2], no_volume.frame.time[0],
                                                            no_volume.frame.time[1]}));
}

TEST(StreamingTickStore, ABatchComesAnHourAtATimeOnlyWhenEachHourFollowsEveryTickBeforeIt) {
    struct Case {
        const char* name;
        std::vector<HourTickTable> tables;
        std::vector<std::size_t> parts;  // rows of each part handed over
    };
    auto without_volumes = [](HourTickTable t) {
        t.frame.volume.reset();
        t.frame.bid_volume.reset();
        t.frame.ask_volume.reset();
        return t;
    };
    auto reversed = [](HourTickTable t) {
        std::reverse(t.frame.time.begin(), t.frame.time.end());
        return t;
    };
    const std::vector<Case> cases{
        {"hours in order", {hour_table(1, 2), hour_table(2, 3), hour_table(3, 1)}, {2, 3, 1}},
        {"an hour out of order inside", {hour_table(1, 2), reversed(hour_table(2, 3)), hour_table(3, 1)}, {2, 3, 1}},
        {"an hour again", {hour_table(1, 2), hour_table(2, 3), hour_table(2, 1)}, {6}},
        {"an hour before the last", {hour_table(2, 2), hour_table(1, 3)}, {5}},
        {"volumes only in some", {hour_table(1, 2), without_volumes(hour_table(2, 3))}, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingTickStore store;
        HourTickTable expected;
        for (const auto& t : c.tables) {
            store.append(t);
            expected.append(t);
        }
        std::vector<std::size_t> parts;
        HourTickTable joined;
        int ends = 0;
        store.iter_batch_parts([&](HourTickTable& part, bool batch_ends) {
            parts.push_back(part.size());
            joined.append(part);
            ends += batch_ends ? 1 : 0;
        });
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(ends, 1);
        // (Missing volumes are NaN, which equals nothing: the rows are compared by time and price.)
        EXPECT_EQ(joined.frame.time, expected.frame.time);
        EXPECT_EQ(joined.frame.bid, expected.frame.bid);
        EXPECT_EQ(joined.mid, expected.mid);
    }
    // A later batch is judged against every tick before it.
    StreamingTickStore store;
    for (int hour = 10; hour < 10 + static_cast<int>(StreamingTickStore::BATCH_SIZE); ++hour) {
        store.append(hour_table(hour, 1));
    }
    store.append(hour_table(5, 1));
    store.append(hour_table(100, 1));
    std::vector<std::size_t> parts;
    store.iter_batch_parts([&](HourTickTable& part, bool) { parts.push_back(part.size()); });
    EXPECT_EQ(parts.size(), StreamingTickStore::BATCH_SIZE + 1);
    EXPECT_EQ(parts.back(), 2U);
}

TEST(StageProfiler, AddsSecondsAndCallsPerStage) {
    StageProfiler profiler;
    profiler.add("parse_total", -3.0);
    profiler.add("download_bytes", 1.5);
    profiler.add("download_bytes", 0.5);
    profiler.add("cleanup", std::nullopt);
    const auto s = profiler.snapshot();
    std::vector<std::string> names;
    for (const auto& [name, stage] : s.items()) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"cleanup", "download_bytes", "parse_total"}));
    EXPECT_EQ(s["parse_total"], core::Json({{"total_seconds", 0.0}, {"call_count", 1}, {"average_seconds", 0.0}}));
    EXPECT_EQ(s["download_bytes"], core::Json({{"total_seconds", 2.0}, {"call_count", 2}, {"average_seconds", 1.0}}));
    EXPECT_EQ(s["cleanup"]["call_count"], 1);
}

}  // namespace
}  // namespace tav::providers::dukascopy
