// The launcher's dashboard over a real library in a temporary workspace, as
// a trader reads it: the Downloaded Markets rows follow the market each
// dataset's metadata records (a Nasdaq share and two US indices are US
// Stocks, not Indian ones), files that hold no candle are counted nowhere,
// and a file copied in by hand is nobody's download. On a full disk (a small
// file system of the test's own) the library stays on show and the header
// names the disk as the cause.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/StartupWindow.hpp"
#include "storage/DataRepository.hpp"
#include "storage/UserDataManager.hpp"
#include "support/CandleFile.hpp"
#include "support/SmallFullDisk.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;

storage::StorageSettings settings_on(const fs::path& root) {
    fs::create_directories(root);
    return storage::StorageSettings(storage::UserDataManager(storage::ApplicationLayout::from_project_root(root),
                                                             std::nullopt, [](const std::string&) {
                                                                 return std::optional<std::string>{};
                                                             }));
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

//! Daily bars of a symbol with the metadata an import writes (market, exchange, provider).
void write_daily(const fs::path& workspace, const std::string& symbol, const std::string& market,
                 const std::string& exchange, const std::string& provider) {
    const std::string stem = symbol + "_2024-01-02_2024-01-04_D1";
    tav::test_support::write_candle_file(workspace / "Data" / "Candle" / (stem + ".csv"),
                                         tav::test_support::daily_rows({"2024-01-02", "2024-01-03", "2024-01-04"}));
    write_text(workspace / "Config" / "metadata" / (stem + ".metadata.json"),
               R"({"symbol": ")" + symbol + R"(", "dataset_type": "candle", "timeframe": "D1", "provider": ")" +
                   provider + R"(", "market_id": ")" + market + R"(", "exchange_id": ")" + exchange +
                   R"(", "start_date": "2024-01-02", "end_date": "2024-01-04", "volume_semantics": "exchange_volume"})");
}

//! The library a trader built: three US imports, an Indian share, a pair
//! copied in by hand, an empty file and a file with another file's header.
void write_library(const fs::path& workspace) {
    write_daily(workspace, "MSFT", "us_stocks", "nasdaq", "yahoo_finance_csv");
    write_daily(workspace, "SP500", "us_stocks", "nyse", "csv");
    write_daily(workspace, "US30", "us_stocks", "nyse", "csv");
    write_daily(workspace, "RELIANCE", "nse", "nse", "csv");
    const fs::path candles = workspace / "Data" / "Candle";
    write_text(candles / "EURUSD_2024-01-02_2024-01-02_M1.csv",
               "time,open,high,low,close,volume\r\n2024-01-02 00:00:00,1.1,1.2,1.0,1.15,5\r\n");
    write_text(candles / "GBPUSD_2019-01-01_2019-12-31_M1.csv", "");
    write_text(candles / "AUDUSD_2019-01-01_2019-12-31_M1.csv", "date,price\r\n2019-03-04,0.7\r\n2019-07-08,0.71\r\n");
}

//! The texts of the dashboard: market rows by class, recent data lines, stat cards.
struct Dashboard {
    std::map<std::string, std::string> markets;  //!< class -> "count status"
    std::vector<std::string> recent;             //!< "title | meta"
    std::map<std::string, std::string> stats;    //!< label -> value
    std::string next_step;
    std::string storage_used;
};

Dashboard read_dashboard(const StartupWindow& launcher) {
    Dashboard out;
    for (const QFrame* row : launcher.findChildren<QFrame*>("RecentRow")) {
        const QLabel* title = row->findChild<QLabel*>("RecentSymbol");
        const QLabel* count = row->findChild<QLabel*>("StartupStatValue");
        const QLabel* meta = row->findChild<QLabel*>("RecentMeta");
        const QLabel* badge = row->findChild<QLabel*>("RecentBadgeSuccess");
        if (badge == nullptr) badge = row->findChild<QLabel*>("RecentBadgeWarning");
        if (title != nullptr && count != nullptr && badge != nullptr) {
            out.markets[title->text().toStdString()] = count->text().toStdString() + " " + badge->text().toStdString();
        } else if (title != nullptr && meta != nullptr && row->findChild<QLabel*>("RecentBadge") != nullptr) {
            out.recent.push_back(title->text().toStdString() + " | " + meta->text().toStdString());
        }
    }
    for (const QFrame* card : launcher.findChildren<QFrame*>("StartupStatCard")) {
        const QLabel* label = card->findChild<QLabel*>("StartupStatLabel");
        const QLabel* value = card->findChild<QLabel*>("StartupStatValue");
        if (label != nullptr && value != nullptr) {
            out.stats[label->text().toStdString()] = value->text().toStdString();
        }
    }
    if (const QLabel* tagline = launcher.findChild<QLabel*>("StartupTagline")) {
        out.next_step = tagline->text().toStdString();
    }
    out.storage_used = out.stats["Storage Used"];
    return out;
}

TEST(LauncherLibrary, DownloadedMarketsFollowTheRecordedMarketsAndCountOnlyFilesThatHoldData) {
    QTemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString()) / "app";
    storage::DataRepository repository(settings_on(root));
    write_library(root / "workspace");
    StartupWindow launcher(&repository, root / "workspace" / "Sessions", nullptr);
    launcher.show();
    const Dashboard seen = read_dashboard(launcher);

    EXPECT_EQ(seen.markets, (std::map<std::string, std::string>{{"Forex", "1 Downloaded"},
                                                                {"NSE/BSE Stocks", "1 Downloaded"},
                                                                {"Indices", "0 Not Downloaded"},
                                                                {"Futures", "0 Not Downloaded"},
                                                                {"US Stocks", "3 Downloaded"}}));
    EXPECT_EQ(seen.stats.at("Datasets"), "5") << "the empty and the wrong-header file are no datasets";
    EXPECT_EQ(seen.stats.at("Symbols"), "5");
    ASSERT_EQ(seen.recent.size(), 3U);
    for (const std::string& line : seen.recent) {
        EXPECT_EQ(line.find("GBPUSD"), std::string::npos) << line;
        EXPECT_EQ(line.find("AUDUSD"), std::string::npos) << line;
        EXPECT_EQ(line.find("Dukascopy"), std::string::npos) << line;
    }
    // Recent Data names the copied pair's origin as it is.
    const bool pair_shown = std::any_of(seen.recent.begin(), seen.recent.end(), [](const std::string& line) {
        return line == "EURUSD - Candle Data | 2024-01-02 -> 2024-01-02 - Local file - " +
                           std::string(line.substr(line.rfind(" - ") + 3));
    });
    EXPECT_TRUE(pair_shown) << ::testing::PrintToString(seen.recent);
}

using FullDisk = tav::test_support::SmallFullDisk;

TEST_F(FullDisk, TheLauncherShowsTheLibraryAndNamesTheFullDisk) {
    const fs::path root = mount_point / "app";
    storage::DataRepository repository(settings_on(root));
    write_library(root / "workspace");
    fill();
    ASSERT_FALSE(repository.reload_storage().valid);
    ASSERT_EQ(repository.storage_status().message, storage::WORKSPACE_DISK_FULL_MESSAGE);
    const auto files_before = [&] {
        std::map<std::string, std::uintmax_t> sizes;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) sizes[entry.path().string()] = entry.file_size();
        }
        return sizes;
    }();

    StartupWindow launcher(&repository, root / "workspace" / "Sessions", nullptr);
    launcher.show();
    const Dashboard seen = read_dashboard(launcher);
    EXPECT_EQ(seen.stats.at("Datasets"), "5");
    EXPECT_EQ(seen.markets.at("US Stocks"), "3 Downloaded");
    EXPECT_NE(seen.next_step.find("The disk that holds the workspace is full."), std::string::npos) << seen.next_step;
    EXPECT_EQ(seen.next_step.find("not writable"), std::string::npos) << seen.next_step;
    EXPECT_NE(seen.storage_used, "Unavailable");

    // Nothing was damaged on the way: every file is there, as large as before.
    std::map<std::string, std::uintmax_t> files_after;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files_after[entry.path().string()] = entry.file_size();
    }
    for (const auto& [path, size] : files_before) {
        ASSERT_TRUE(files_after.contains(path)) << path;
        EXPECT_EQ(files_after.at(path), size) << path;
    }
}

}  // namespace
}  // namespace tav::app
