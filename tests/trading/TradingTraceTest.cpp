// The stop-loss/take-profit trace: switch, record form, and that a broken
// trace never stops a trading operation.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Json.hpp"
#include "core/Log.hpp"
#include "trading/PositionManager.hpp"
#include "trading/trading_trace.hpp"

namespace tav::trading {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Trace : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tav_trace_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        set_trace_path(dir / "artifacts" / "sl_tp_trace.jsonl");
        for (auto name : TRACE_ENV_FLAGS) ::unsetenv(std::string(name).c_str());
        reload_trace_switches();
    }
    void TearDown() override {
        for (auto name : TRACE_ENV_FLAGS) ::unsetenv(std::string(name).c_str());
        reload_trace_switches();
        set_trace_path(std::nullopt);
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
};

TEST_F(Trace, OnlyTheValueOneSwitchesItOn) {
    for (const char* value : {"true", "yes", "0", " 1"}) {
        ::setenv("ORVD_TRACE_SL_TP", value, 1);
        reload_trace_switches();
        EXPECT_FALSE(trace_enabled()) << value;
        trace_event("X.y");
    }
    EXPECT_FALSE(fs::exists(trace_path()));
    ::setenv("ORVD_ENABLE_REPLAY_DIAGNOSTICS", "1", 1);
    reload_trace_switches();
    EXPECT_TRUE(trace_enabled());
}

TEST_F(Trace, SwitchesAreReadOnceUntilReloaded) {
    EXPECT_FALSE(trace_enabled());
    ::setenv("ORVD_TRACE_SL_TP", "1", 1);
    EXPECT_FALSE(trace_enabled());
    reload_trace_switches();
    EXPECT_TRUE(trace_enabled());
    ::unsetenv("ORVD_TRACE_SL_TP");
    EXPECT_TRUE(trace_enabled());
    reload_trace_switches();
    EXPECT_FALSE(trace_enabled());
}

TEST_F(Trace, RecordIsOneSortedAsciiLine) {
    ::setenv("ORVD_TRACE_SL_TP", "1", 1);
    reload_trace_switches();
    core::Json fields = {{"zeta", 1},
                         {"price", std::numeric_limits<double>::quiet_NaN()},
                         {"note", "\xc3\xa9"},
                         {"levels", {{"1", 1.5}}},
                         {"missing", nullptr}};
    trace_event("TradeEngineAdapter.open_market_trade.received", fields);
    trace_event("Second.event", {{"label", "override"}});
    const auto lines = read_lines(trace_path());
    ASSERT_EQ(lines.size(), 2U);
    const std::string& line = lines[0];
    EXPECT_EQ(line.find("{\"label\": \"TradeEngineAdapter.open_market_trade.received\", \"levels\": {\"1\": 1.5}, "
                        "\"missing\": null, \"note\": \"\\u00e9\", \"price\": NaN, \"ts\": \""),
              0U)
        << line;
    EXPECT_NE(line.find("+00:00\", \"zeta\": 1}"), std::string::npos) << line;
    // "ts" carries milliseconds.
    const auto ts = line.find("\"ts\": \"");
    EXPECT_EQ(line.substr(ts + 7 + 19, 1), ".");
    EXPECT_NE(lines[1].find("\"label\": \"override\""), std::string::npos);
}

TEST_F(Trace, BookTracesEachStepOfAnOpening) {
    ::setenv("ORVD_TRACE_SL_TP", "1", 1);
    reload_trace_switches();
    AccountManager account;
    PositionManager book(account);
    (void)book.open_position("BUY", core::UtcTime{std::chrono::sys_days{std::chrono::January / 2 / 2024}}, 1.1);
    (void)book.update_take_profit(1.2);
    const auto lines = read_lines(trace_path());
    std::vector<std::string> labels;
    for (const auto& line : lines) labels.push_back(core::parse_json(line).at("label").get<std::string>());
    EXPECT_EQ(labels, (std::vector<std::string>{"PositionManager.open_position.received",
                                                "PositionManager.open_position.stored",
                                                "PositionManager.update_take_profit.enter",
                                                "PositionManager.update_take_profit.stored"}));
}

TEST_F(Trace, UnwritableTraceLogsOnceAndTradingCarriesOn) {
    ::setenv("ORVD_TRACE_SL_TP", "1", 1);
    reload_trace_switches();
    // A regular file where the trace folder should be: creating it must fail.
    fs::create_directories(dir);
    std::ofstream(dir / "artifacts") << "not a folder";
    core::LogCapture log;

    AccountManager account;
    PositionManager book(account);
    OpenPositionOptions o;
    o.lot_size = 1.0;
    auto trade = book.open_position("BUY", core::UtcTime{std::chrono::sys_days{std::chrono::January / 2 / 2024}}, 1.1, o);
    ASSERT_TRUE(trade);
    EXPECT_EQ(book.open_position_count(), 1U);
    EXPECT_TRUE(book.update_stop_loss(1.09));
    EXPECT_TRUE(book.close_position(core::UtcTime{std::chrono::sys_days{std::chrono::January / 3 / 2024}}, 1.101));
    EXPECT_NEAR(account.balance(), 10100.0, 1e-9);
    EXPECT_EQ(log.count_containing("Trading trace not written"), 1U);
}

}  // namespace
}  // namespace tav::trading
