// The Downloads tab's record of running downloads: the summary line as
// downloads start and end, the completion line with its fallbacks, and the
// newest eight datasets of the Completed Downloads list.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "providers/market_data_library/DownloadQueueState.hpp"

namespace tav::providers {
namespace {

TEST(DownloadQueueStateTest, TheSummaryCountsActiveDownloadsInStartOrderThenShowsTheLastCompletion) {
    DownloadQueueState queue;
    const int first = 0;
    const int second = 0;
    const int third = 0;
    EXPECT_EQ(queue.summary_text(),
              "No downloads are running. New downloads appear here with current task, remaining work, progress and "
              "completion status.");
    queue.start(&first, "EURUSD", "Dukascopy", "Tick Data");
    EXPECT_EQ(queue.summary_text(),
              "1 active download: EURUSD. Progress rows show current provider task and cancellation controls.");
    queue.start(&second, "", "Feed", "Candle Data");
    queue.start(&third, "RELIANCE", "Zerodha Kite Connect", "Candle Data");
    EXPECT_EQ(queue.summary_text(),
              "3 active downloads: EURUSD, download, RELIANCE. Progress rows show current provider task and "
              "cancellation controls.");

    DownloadQueueEntry* entry = queue.find(&first);
    ASSERT_NE(entry, nullptr);
    entry->last_progress = {{"percent", 100}, {"downloaded_size", "2.0 KB"}, {"remaining_size", "0 B"}};
    const std::optional<DownloadQueueEntry> removed = queue.remove(&first);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(queue.find(&first), nullptr);
    EXPECT_FALSE(queue.remove(&first).has_value());
    queue.set_last_completion_summary(download_completion_summary("", *removed, "2024-01-02 05:30"));
    EXPECT_EQ(queue.summary_text(),
              "2 active downloads: download, RELIANCE. Progress rows show current provider task and cancellation "
              "controls.");
    // One whose outcome is known (its failure box still open) no longer runs.
    queue.find(&third)->completion_status = "Failed";
    EXPECT_EQ(queue.summary_text(),
              "1 active download: download. Progress rows show current provider task and cancellation controls.");
    (void)queue.remove(&second);
    (void)queue.remove(&third);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.summary_text(),
              "Completed: EURUSD | Dukascopy | Tick Data | 100% | 2.0 KB downloaded | 0 B remaining | "
              "2024-01-02 05:30 | repository refreshed and ready for Replay Setup.");
}

TEST(DownloadQueueStateTest, TheCompletionLineFallsBackForEveryMissingPart) {
    EXPECT_EQ(download_completion_summary("", DownloadQueueEntry{}, "2024-01-02 00:00"),
              "Completed: Historical data | Provider | Historical data | 100% | size recorded in repository "
              "downloaded | 0 B remaining | 2024-01-02 00:00 | repository refreshed and ready for Replay Setup.");
    EXPECT_EQ(download_row_label("EURUSD", "Dukascopy", "Tick Data"), "EURUSD - Dukascopy - Tick Data");
    const core::UtcTime noon = core::from_epoch_us(1'704'196'800'000'000LL);  // 2024-01-02 12:00 UTC
    EXPECT_EQ(download_completion_time(noon, "Asia/Kolkata"), "2024-01-02 17:30");
    EXPECT_EQ(download_completion_time(noon, "UTC"), "2024-01-02 12:00");
}

TEST(DownloadQueueStateTest, CompletedDownloadsListTheNewestEightDownloadedDatasets) {
    std::vector<storage::MarketDatasetInfo> datasets;
    for (int day = 1; day <= 10; ++day) {
        storage::MarketDatasetInfo dataset;
        dataset.symbol = "SYM" + std::to_string(day);
        dataset.dataset_type = day % 2 == 0 ? "tick" : "candle";
        dataset.provider = "dukascopy";
        dataset.storage_bytes = 1536;
        dataset.last_updated = "2024-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T12:00:00Z";
        datasets.push_back(dataset);
    }
    datasets[3].last_updated = "not a date";
    // Newer than all, but imported or copied in by hand: no downloads.
    for (const char* provider : {"histdata", "Local file"}) {
        storage::MarketDatasetInfo imported = datasets.back();
        imported.symbol = provider;
        imported.provider = provider;
        imported.last_updated = "2024-02-01T12:00:00Z";
        datasets.push_back(imported);
    }
    const auto rows = completed_download_rows(datasets, "Asia/Kolkata", {"dukascopy", "Dukascopy"});
    ASSERT_EQ(rows.size(), 8U);
    EXPECT_EQ(rows[0], (CompletedDownloadRow{1, "SYM4 - Tick Data | Provider: Dukascopy", "1.50 KB", "not a date",
                                             "Completed", "", ""}));
    EXPECT_EQ(rows[1], (CompletedDownloadRow{2, "SYM10 - Tick Data | Provider: Dukascopy", "1.50 KB",
                                             "2024-01-10 17:30", "Completed", "", ""}));
    EXPECT_EQ(rows[7].title, "SYM3 - Candle Data | Provider: Dukascopy");
    EXPECT_TRUE(completed_download_rows({}, "UTC", {"dukascopy"}).empty());
}

TEST(DownloadQueueStateTest, ADatasetWithHoursItsDownloadCouldNotFetchIsListedAsPartial) {
    storage::MarketDatasetInfo ticks;
    ticks.symbol = "AUDUSD";
    ticks.dataset_type = "tick";
    ticks.provider = "Dukascopy";
    ticks.start_date = "2024-01-02";
    ticks.end_date = "2024-01-03";
    ticks.last_updated = "2024-01-04T12:00:00Z";
    const auto hour = [](const char* start) {
        const core::UtcTimeNs at = storage::catalogue_timestamp(start);
        return storage::CoverageRange(at, at + std::chrono::hours(1) - std::chrono::nanoseconds(1));
    };
    struct Case {
        const char* name;
        DownloadGap gap;
        const char* badge;
        const char* missing;
    };
    const Case cases[] = {
        {"two hours within its days",
         {"AUDUSD", "Dukascopy", {hour("2024-01-02T10:00:00"), hour("2024-01-03T15:00:00")}},
         "Partial",
         "2 hours missing: 2024-01-02 10:00 UTC (1 h), 2024-01-03 15:00 UTC (1 h)"},
        {"a gap of days it does not hold", {"AUDUSD", "Dukascopy", {hour("2024-01-09T10:00:00")}}, "Completed", ""},
        {"another provider's gap", {"AUDUSD", "Rezir", {hour("2024-01-02T10:00:00")}}, "Completed", ""},
        {"another symbol's gap", {"EURUSD", "Dukascopy", {hour("2024-01-02T10:00:00")}}, "Completed", ""},
    };
    for (const Case& c : cases) {
        const auto rows = completed_download_rows({ticks}, "UTC", {"dukascopy"}, {c.gap});
        ASSERT_EQ(rows.size(), 1U) << c.name;
        EXPECT_EQ(rows[0].badge, c.badge) << c.name;
        EXPECT_EQ(rows[0].missing, c.missing) << c.name;
    }
}

// The resume plans are files anyone may have edited: a member of the wrong
// type passes the plan over or leaves that member out, never throws.
TEST(DownloadQueueStateTest, ResumePlansWithMembersOfTheWrongTypeAreReadOrPassedOver) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "tav_download_gaps_wrong_types";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto write = [&](const char* name, const char* text) { std::ofstream(folder / name) << text; };
    const char* range = R"({"start": "2024-01-02T10:00:00", "end": "2024-01-02T10:59:59"})";
    write("EURUSD_Dukascopy_resume.json",
          (std::string(R"({"symbol": {"name": "EURUSD"}, "provider": "Dukascopy", "missing": [)") + range + "]}").c_str());
    write("GBPUSD_Dukascopy_resume.json",
          (std::string(R"({"symbol": " gbpusd ", "provider": 7, "missing": [)") + range + R"(, {"start": []}]})").c_str());
    write("USDJPY_Dukascopy_resume.json", R"({"symbol": "USDJPY", "missing": "all"})");

    const std::vector<DownloadGap> gaps = read_download_gaps(folder);
    ASSERT_EQ(gaps.size(), 1U);
    EXPECT_EQ(gaps[0].symbol, "GBPUSD");
    EXPECT_EQ(gaps[0].provider, "");
    EXPECT_EQ(gaps[0].missing.size(), 1U);
    fs::remove_all(folder);

    // A range counts the whole hours of its span, end included, also when it is wider than nanoseconds span.
    const auto wide = storage::CoverageRange::parse(std::string("1728-01-15T12:00:00"), std::string("2024-01-15T10:00:00"));
    EXPECT_EQ(missing_hours_text({wide}), "2594687 hours missing: 1728-01-15 12:00 UTC (2594687 h)");
    const auto past_hours =
        storage::CoverageRange::parse(std::string("2024-01-15T09:59:00"), std::string("2024-01-15T11:00:00"));
    EXPECT_EQ(missing_hours_text({past_hours}), "2 hours missing: 2024-01-15 09:59 UTC (2 h)");
}

}  // namespace
}  // namespace tav::providers
