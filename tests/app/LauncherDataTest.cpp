// The launcher's dashboard queries: market classes, sizes, the market rows,
// the recent datasets and session files, and the next-step hint.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/launcher_data.hpp"

namespace tav::app {
namespace {

storage::MarketDatasetInfo dataset(std::string symbol, std::string last_updated = "Never") {
    storage::MarketDatasetInfo info;
    info.symbol = std::move(symbol);
    info.last_updated = std::move(last_updated);
    info.start_date = "2024-01-02";
    info.end_date = "2024-01-03";
    return info;
}

TEST(LauncherData, ClassifiesMarketsFirstMatchWins) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"EURUSD", "Forex"},          {"usdjpy", "Forex"},       {"EURXYZ", "NSE/BSE Stocks"},
        {"BANKNIFTY", "Indices"},     {"NIFTY50", "Indices"},    {"CRUDEFUT", "Futures"},
        {"NIFTYFUT", "Indices"},      {"RELIANCE", "NSE/BSE Stocks"}, {"", "Other Markets"},
        {"EURUSDX", "NSE/BSE Stocks"},
    };
    for (const auto& [symbol, market] : cases) {
        EXPECT_EQ(classify_market(symbol), market) << symbol;
    }
}

TEST(LauncherData, FormatsBytesWithTheTerabyteCap) {
    constexpr std::int64_t TB = 1024LL * 1024 * 1024 * 1024;
    const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases{
        {std::nullopt, "0 B"}, {0, "0 B"},           {1023, "1023 B"},         {1024, "1.00 KB"},
        {1536, "1.50 KB"},     {1048576, "1.00 MB"}, {TB, "1.00 TB"},          {1024 * TB, "1024.00 TB"},
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(format_bytes(size), text);
    }
}

TEST(LauncherData, MarketRowsCountEveryClassAndShowOthersOnlyWhenPresent) {
    auto rows = market_status_rows({dataset("EURUSD"), dataset("GBPUSD"), dataset("NIFTY50")});
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0], (MarketStatusRow{"Forex", 2, "Downloaded", "2 local datasets"}));
    EXPECT_EQ(rows[1], (MarketStatusRow{"NSE/BSE Stocks", 0, "Not Downloaded",
                                        "NSE/BSE Stocks data has not been downloaded."}));
    EXPECT_EQ(rows[2], (MarketStatusRow{"Indices", 1, "Downloaded", "1 local dataset"}));
    EXPECT_EQ(rows[3].market, "Futures");

    rows = market_status_rows({dataset("")});
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows[0], (MarketStatusRow{"Forex", 0, "Not Downloaded", "Forex data has not been downloaded."}));
    EXPECT_EQ(rows[4], (MarketStatusRow{"Other Markets", 1, "Downloaded", "1 local dataset"}));

    // The market a dataset records decides its class; a file that holds nothing counts nowhere.
    auto msft = dataset("MSFT");
    msft.market_id = "us_stocks";
    auto crypto = dataset("BTCUSDT");
    crypto.market_id = "crypto";
    auto reliance = dataset("RELIANCE");
    reliance.market_id = "nse";
    auto empty = dataset("EURUSD");
    empty.start_date.clear();
    empty.end_date.clear();
    rows = market_status_rows({msft, crypto, reliance, empty});
    ASSERT_EQ(rows.size(), 6U);
    EXPECT_EQ(rows[0].count, 0) << "the empty EURUSD file";
    EXPECT_EQ(rows[1].count, 1);
    EXPECT_EQ(rows[4], (MarketStatusRow{"US Stocks", 1, "Downloaded", "1 local dataset"}));
    EXPECT_EQ(rows[5], (MarketStatusRow{"Other Markets", 1, "Downloaded", "1 local dataset"}));
}

// "Never" must not sort above real dates, as a text comparison would make it.
TEST(LauncherData, RecentDatasetsSortByTimeWithNeverLast) {
    const auto recent = recent_datasets({dataset("AAA", "Never"), dataset("EURUSD", "2024-01-05T14:30:00+00:00"),
                                         dataset("ZZZ", "2025-03-01T00:00:00Z"), dataset("GBPUSD", "garbage"),
                                         dataset("BBB", "2024-01-05T14:30:00+00:00")},
                                        5);
    std::vector<std::string> order;
    for (const auto& info : recent) {
        order.push_back(info.symbol);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ZZZ", "BBB", "EURUSD", "AAA", "GBPUSD"}));
    EXPECT_EQ(recent_datasets({dataset("A"), dataset("B"), dataset("C"), dataset("D")}).size(), 3U);
}

TEST(LauncherData, SessionFilesAreListedOnceNewestFirst) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    EXPECT_TRUE(recent_session_files(root / "missing").empty());
    const auto write = [&](const std::string& name, qint64 age_seconds) {
        std::ofstream(root / name) << "{}";
        QFile file(QString::fromStdString((root / name).string()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-age_seconds), QFileDevice::FileModificationTime);
    };
    write("my_trade.simulation.json", 10);
    write("old.session.json", 1000);
    write("plain.json", 100);
    write("notes.txt", 1);
    std::filesystem::create_directory(root / "sub");
    std::ofstream(root / "sub" / "nested.json") << "{}";

    const auto files = recent_session_files(root);
    ASSERT_EQ(files.size(), 3U);
    EXPECT_EQ(files[0].path.filename(), "my_trade.simulation.json");
    EXPECT_EQ(files[1].path.filename(), "plain.json");
    EXPECT_EQ(files[2].path.filename(), "old.session.json");

    const SessionRowTexts texts = session_row_texts(files[0]);
    EXPECT_EQ(texts.name, "my trade.simulation");
    EXPECT_EQ(texts.type, "JSON");
    EXPECT_EQ(texts.location.toStdString(), root.string());
    SessionFile fixed{root / "README", QDateTime(QDate(2024, 1, 5), QTime(14, 30), Qt::LocalTime)};
    EXPECT_EQ(session_row_texts(fixed).type, "FILE");
    EXPECT_EQ(session_row_texts(fixed).modified, "05 Jan 2024, 02:30 PM");
}

TEST(LauncherData, NextStepTextFollowsTheFixedOrder) {
    EXPECT_EQ(startup_next_step_text(false, 3, 2),
              "Market data storage is unavailable. Check the configured data folder before starting work.");
    EXPECT_EQ(startup_next_step_text(true, 0, 2),
              "No local market data was found. Open Historical Data Manager to download or import data.");
    EXPECT_EQ(startup_next_step_text(true, 1, 1),
              "Continue a saved session or create a new replay from your local market data.");
    EXPECT_EQ(startup_next_step_text(true, 1, 0),
              "Local market data is available. Create a new replay session to begin.");
}

TEST(LauncherData, StorageSummaryLabelsTheFolderAndFreeSpace) {
    auto a = dataset("EURUSD");
    a.storage_bytes = 1024;
    auto b = dataset("GBPUSD");
    b.storage_bytes = 512;
    QTemporaryDir dir;
    const std::filesystem::path data = std::filesystem::path(dir.path().toStdString()) / "Data";
    std::filesystem::create_directory(data);
    StorageSummary summary = storage_summary({a, b}, data);
    EXPECT_EQ(summary.used, "1.50 KB");
    EXPECT_EQ(summary.folder_label, "Data");
    EXPECT_NE(summary.free, "Unknown");
    summary = storage_summary({}, data / "missing");
    EXPECT_EQ(summary.used, "0 B");
    EXPECT_EQ(summary.free, "Unknown");
    EXPECT_EQ(storage_summary({}, {}).folder_label, "Data Folder");
    EXPECT_EQ(distinct_symbol_count({a, b, a}), 2U);
}

}  // namespace
}  // namespace tav::app
