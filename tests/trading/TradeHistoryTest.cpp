// Trade history: recording closed positions, the history file and its
// failures, stored records and the duration text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "support/PublicationKills.hpp"
#include "trading/history/TradeHistoryManager.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using core::Json;

const core::UtcTime TRADE_HISTORY_TEST_T0 = sys_days{2024y / 3 / 1} + 9h;

class HistoryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device device;
        folder_ = std::filesystem::temp_directory_path() /
                  ("tav_history_" + std::to_string(device()) + "_" + std::to_string(device()));
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    [[nodiscard]] std::filesystem::path file() const { return folder_ / "Journal" / "history.json"; }
    std::filesystem::path folder_;
};

// A closed 1-lot EURUSD buy whose money is in an account currency at 1.25
// per instrument unit: risk 0.0050 × 100000 × 1.25 = 625 at open.
Trade closed_trade(std::string id = "t1") {
    Trade t;
    t.trade_id = std::move(id);
    t.visible_trade_id = "10001";
    t.direction = "BUY";
    t.entry_time = TRADE_HISTORY_TEST_T0;
    t.entry_price = 1.1;
    t.lot_size = 1.0;
    t.initial_volume = 1.0;
    t.stop_loss = 1.095;
    t.take_profit = 1.11;
    t.status = "CLOSED";
    Trade record = Trade::from_fields(t);
    record.initial_risk_amount *= 1.25;
    record.exposure_metadata = core::Json{{"account_conversion_rate", "1.25"}};
    record.close_time = TRADE_HISTORY_TEST_T0 + days{1} + 1h + 1min + 1s + 500ms;
    record.close_price = 1.11;
    record.gross_profit = 1250.0;
    record.entry_commission = 3.0;
    record.exit_commission = 4.0;
    record.total_commission = 7.0;
    record.total_swap = 1.5;
    record.total_costs = 8.5;
    record.net_profit = 1241.5;
    record.profit = 1241.5;
    record.swap_days = 1;
    record.required_margin = 1100.0;
    record.equity_at_entry = 10000.0;
    record.spread_snapshot = {{"mode", "fixed"}, {"label", "\u00b5-pip"}};
    return record;
}

TEST_F(HistoryFolder, RecordingAClosedPositionKeepsItsFiguresInTheAccountCurrency) {
    TradeHistoryManager history(file(), false);
    Trade trade = closed_trade();
    const auto record = history.record_closed_trade(trade, "EURUSD", "M15", "TAKE_PROFIT", 10000.0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->trade_id, "t1");
    EXPECT_EQ(record->order_number(), "10001");
    EXPECT_EQ(record->entry_time, "2024-03-01T09:00:00+00:00");
    EXPECT_EQ(record->exit_time, "2024-03-02T10:01:01+00:00");
    EXPECT_EQ(record->trade_duration, "1 day, 1:01:01.500000");
    EXPECT_NEAR(record->risk_amount, 625.0, 1e-9);
    // Reward 0.01 × 100000 × 1.25 = 1250 over risk 625, both in one currency.
    EXPECT_NEAR(record->rr_planned, 2.0, 1e-9);
    EXPECT_NEAR(record->rr_achieved, 1241.5 / 625.0, 1e-9);
    EXPECT_DOUBLE_EQ(record->profit_loss, 1241.5);
    EXPECT_DOUBLE_EQ(record->profit_loss_percent, 12.415);
    EXPECT_DOUBLE_EQ(record->total_costs, 8.5);
    EXPECT_EQ(record->initial_stop_loss, 1.095);
    EXPECT_DOUBLE_EQ(record->equity_at_entry, 10000.0);
    EXPECT_EQ(record->close_reason, "TAKE_PROFIT");
    EXPECT_EQ(history.records().size(), 1U);

    // Without a stored risk the stop distance is converted the same way.
    Trade fallback = closed_trade("t2");
    fallback.initial_risk_amount = 0.0;
    const auto second = history.record_closed_trade(fallback, "EURUSD", "M15", "MANUAL", 0.0);
    EXPECT_NEAR(second->risk_amount, 625.0, 1e-9);
    EXPECT_NEAR(second->rr_planned, 2.0, 1e-9);
    EXPECT_NEAR(second->rr_achieved, 1241.5 / 625.0, 1e-9);
    EXPECT_DOUBLE_EQ(second->profit_loss_percent, 0.0);

    // Nothing to record: still open, or no close price.
    Trade open = closed_trade("t3");
    open.close_time.reset();
    EXPECT_FALSE(history.record_closed_trade(open, "EURUSD", "M15", "MANUAL", 1.0));
    EXPECT_EQ(history.records().size(), 2U);
}

TEST_F(HistoryFolder, HistoryFileIsWrittenOncePerNewRecord) {
    TradeHistoryManager history(file(), false);
    Trade trade = closed_trade();
    const auto first = history.record_closed_trade(trade, "EURUSD", "M15", "MANUAL", 10000.0);
    ASSERT_TRUE(std::filesystem::exists(file()));
    const Json document = core::read_json_file(file());
    ASSERT_EQ(document.size(), 1U);
    EXPECT_EQ(document[0], first->to_json());
    EXPECT_EQ(document[0].size(), 34U);
    EXPECT_EQ(std::prev(document[0].end()).key(), "initial_stop_loss");

    std::ifstream in(file());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\n  {\n    \"trade_id\": \"t1\",\n"), std::string::npos);
    EXPECT_NE(text.find("\\u00b5-pip"), std::string::npos);  // non-ASCII escaped

    // Recording again gives the first record and does not touch the file.
    std::filesystem::remove(file());
    trade.net_profit = -1.0;
    const auto again = history.record_closed_trade(trade, "EURUSD", "H1", "MANUAL", 10000.0);
    EXPECT_EQ(again, first);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(history.records().size(), 1U);

    // A position without identity gets one, kept on the position.
    Trade anonymous = closed_trade("");
    anonymous.trade_id.clear();
    const auto made = history.record_closed_trade(anonymous, "EURUSD", "M15", "MANUAL", 1.0);
    EXPECT_EQ(made->trade_id.size(), 32U);
    EXPECT_EQ(anonymous.history_trade_id, made->trade_id);
    EXPECT_EQ(history.record_closed_trade(anonymous, "EURUSD", "M15", "MANUAL", 1.0), made);

    TradeHistoryManager reloaded(file());
    ASSERT_EQ(reloaded.records().size(), 2U);
    EXPECT_EQ(reloaded.records()[0], *first);
}

TEST_F(HistoryFolder, DeferredSavesWriteOnceWhenTheBatchEnds) {
    TradeHistoryManager history(file(), false);
    Trade a = closed_trade("a");
    Trade b = closed_trade("b");
    {
        TradeHistoryManager::DeferredSaves outer(history);
        {
            TradeHistoryManager::DeferredSaves inner(history);
            (void)history.record_closed_trade(a, "EURUSD", "M15", "MANUAL", 1.0);
        }
        (void)history.record_closed_trade(b, "EURUSD", "M15", "MANUAL", 1.0);
        EXPECT_FALSE(std::filesystem::exists(file()));  // held back, records already in memory
        EXPECT_EQ(history.records().size(), 2U);
    }
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(core::read_json_file(file()).size(), 2U);

    // A batch that records nothing writes nothing.
    std::filesystem::remove(file());
    { TradeHistoryManager::DeferredSaves empty(history); }
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(HistoryFolder, FailedWriteKeepsTheRecordAndReportsIt) {
    // The Journal "folder" is a file, so nothing can be written below it.
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "Journal") << "not a folder";
    TradeHistoryManager history(file(), false);
    core::LogCapture log;
    Trade trade = closed_trade();
    const auto record = history.record_closed_trade(trade, "EURUSD", "M15", "MANUAL", 10000.0);
    ASSERT_TRUE(record);
    EXPECT_EQ(history.records().size(), 1U);
    ASSERT_TRUE(history.last_save_error());
    EXPECT_EQ(log.count_containing("ERROR:tav.trade_history:Trade history could not be written"), 1U);
    EXPECT_THROW(history.save(), std::exception);

    // Once the folder can be written the next record carries both to the file.
    std::filesystem::remove(folder_ / "Journal");
    Trade next = closed_trade("t2");
    ASSERT_TRUE(history.record_closed_trade(next, "EURUSD", "M15", "MANUAL", 10000.0));
    EXPECT_FALSE(history.last_save_error());
    EXPECT_EQ(core::read_json_file(file()).size(), 2U);
}

TEST_F(HistoryFolder, AllRecordsPutTheLatestExitFirst) {
    TradeHistoryManager history(file(), false);
    auto record = [](std::string id, std::string exit) {
        TradeRecord r;
        r.trade_id = std::move(id);
        r.exit_time = std::move(exit);
        return r;
    };
    history.edit_records() = {record("a", "2024-03-01T23:00:00+00:00"), record("b", "2024-03-02T10:00:00+00:00"),
                         record("c", "2024-03-01T23:00:00+00:00")};
    const auto sorted = history.all_records();
    EXPECT_EQ(sorted[0].trade_id, "b");
    EXPECT_EQ(sorted[1].trade_id, "a");
    EXPECT_EQ(sorted[2].trade_id, "c");
    EXPECT_EQ(history.find("c")->exit_time, "2024-03-01T23:00:00+00:00");
    EXPECT_FALSE(history.find("z"));
}

TEST_F(HistoryFolder, ASaveKilledAtEachStepLeavesTheEarlierOrTheNewHistory) {
    auto records = [](int count) {
        std::vector<TradeRecord> made(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            made[static_cast<std::size_t>(i)].trade_id = "t" + std::to_string(i);
        }
        return made;
    };
    const struct {
        tav::test::KillPoint point;
        std::size_t records_after;
    } rows[] = {
        {{core::PublicationStep::TEMP_WRITTEN, "history.json"}, 2},
        {{core::PublicationStep::SYNCED, "history.json"}, 2},
        {{core::PublicationStep::BEFORE_RENAME, "history.json"}, 2},
        {{core::PublicationStep::RENAMED, "history.json"}, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.point));
        std::filesystem::remove_all(folder_);
        TradeHistoryManager(file(), false).replace_records(records(2));
        ASSERT_EQ(tav::test::run_killed_at(row.point, [&] { TradeHistoryManager(file()).replace_records(records(3)); }),
                  tav::test::KillOutcome::KILLED);
        TradeHistoryManager next_start(file());
        EXPECT_EQ(next_start.records().size(), row.records_after);
        next_start.replace_records(records(4));
        EXPECT_EQ(TradeHistoryManager(file()).records().size(), 4U);
    }
}

// Closes killed (SIGKILL, in a child process) at each step of the history
// file's publication: the first close of a short history, which writes the
// file whole, the next one, which appends through the spare, and the first
// close after a session of 600 records was reopened, whose whole write runs
// on a thread of its own (then its spare copy). Each kill leaves the earlier
// history or the new one whole, with the records in their order; the next
// start leaves nothing but the file and its spare, and records on from there.
TEST_F(HistoryFolder, AKilledCloseLeavesTheEarlierOrTheNewHistory) {
    const auto reopened = [](int count) {
        std::vector<TradeRecord> made(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            made[static_cast<std::size_t>(i)].trade_id = "r" + std::to_string(i);
            made[static_cast<std::size_t>(i)].exit_time = "2024-03-01T10:00:00+00:00";
        }
        return made;
    };
    using core::PublicationStep;
    const struct {
        tav::test::KillPoint point;
        int reopened;
        int closes;
        std::size_t left;
    } rows[] = {
        {{PublicationStep::TEMP_WRITTEN, "history.json"}, 2, 1, 2},
        {{PublicationStep::RENAMED, "history.json"}, 2, 1, 3},
        {{PublicationStep::TEMP_WRITTEN, "history.json", 2}, 2, 2, 3},
        {{PublicationStep::BEFORE_RENAME, "history.json", 2}, 2, 2, 3},
        {{PublicationStep::RENAMED, "history.json", 2}, 2, 2, 4},
        {{PublicationStep::TEMP_WRITTEN, "history.json"}, 600, 1, 2},
        {{PublicationStep::BEFORE_RENAME, "history.json"}, 600, 2, 2},
        {{PublicationStep::RENAMED, "history.json"}, 600, 1, 601},
        {{PublicationStep::TEMP_WRITTEN, ".history.json.spare"}, 600, 1, 601},
        {{PublicationStep::BEFORE_RENAME, "history.json", 2}, 600, 2, 601},
        {{PublicationStep::RENAMED, "history.json", 2}, 600, 2, 602},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.point) + ", " + std::to_string(row.reopened) + " reopened");
        std::filesystem::remove_all(folder_);
        TradeHistoryManager(file(), false).replace_records(reopened(2));
        std::vector<std::string> ids;
        for (const TradeRecord& record : reopened(row.reopened)) ids.push_back(record.trade_id);
        ASSERT_EQ(tav::test::run_killed_at(row.point,
                                           [&] {
                                               TradeHistoryManager history(file(), false);
                                               history.edit_records() = reopened(row.reopened);
                                               for (int close = 0; close < row.closes; ++close) {
                                                   Trade trade = closed_trade("c" + std::to_string(close));
                                                   (void)history.record_closed_trade(trade, "EURUSD", "M1", "MANUAL",
                                                                                     10000.0);
                                               }
                                               history.settle_file();
                                           }),
                  tav::test::KillOutcome::KILLED);
        const Json left = core::read_json_file(file());
        ASSERT_EQ(left.size(), row.left);
        for (int close = 0; close < row.closes; ++close) ids.push_back("c" + std::to_string(close));
        for (std::size_t i = 0; i < left.size(); ++i) {
            const std::string expected = row.left == 2 ? "r" + std::to_string(i) : ids[i];
            ASSERT_EQ(left[i].at("trade_id"), expected) << i;
        }
        ASSERT_TRUE(tav::test::run_as_next_start([&] { TradeHistoryManager start(file(), false); }));
        for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "history.json" || name == ".history.json.spare") << name;
        }
        TradeHistoryManager next(file());
        ASSERT_EQ(next.records().size(), row.left);
        Trade trade = closed_trade("after");
        ASSERT_TRUE(next.record_closed_trade(trade, "EURUSD", "M1", "MANUAL", 10000.0));
        next.settle_file();
        EXPECT_EQ(core::read_json_file(file()).size(), row.left + 1);
    }
}

// The first close after 2,000 records were reopened writes the file whole on
// a thread of its own while the closes go on recording (the records it reads
// stay in place): once it has ended the closes made meanwhile follow, and the
// file is the whole list. Run under ThreadSanitizer too.
TEST_F(HistoryFolder, ClosesDuringABackgroundWriteThreads) {
    TradeHistoryManager history(file(), false);
    std::vector<TradeRecord> reopened(2000);
    for (std::size_t i = 0; i < reopened.size(); ++i) {
        reopened[i].trade_id = "r" + std::to_string(i);
        reopened[i].spread_snapshot = Json{{"mode", "fixed"}, {"points", static_cast<int>(i)}};
    }
    history.edit_records() = std::move(reopened);
    for (int close = 0; close < 40; ++close) {
        Trade trade = closed_trade("c" + std::to_string(close));
        ASSERT_TRUE(history.record_closed_trade(trade, "EURUSD", "M1", "MANUAL", 10000.0));
    }
    history.settle_file();
    EXPECT_FALSE(history.last_save_error());
    Json whole = Json::array();
    for (const TradeRecord& record : history.records()) whole.push_back(record.to_json());
    std::ifstream in(file(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, core::dump_json(whole, core::JsonStyle::indented(2)));
    // Appends go on from the version it left.
    Trade last = closed_trade("last");
    ASSERT_TRUE(history.record_closed_trade(last, "EURUSD", "M1", "MANUAL", 10000.0));
    EXPECT_EQ(core::read_json_file(file()).size(), 2041U);
}

TEST_F(HistoryFolder, UnreadableFilesLoadAsEmpty) {
    std::filesystem::create_directories(file().parent_path());
    for (const char* text : {"", "{not json", "{\"a\": 1}"}) {
        std::ofstream(file()) << text;
        TradeHistoryManager history(file());
        EXPECT_TRUE(history.records().empty()) << text;
    }
    EXPECT_TRUE(TradeHistoryManager(folder_ / "missing.json").records().empty());
}

Json stored_record() {
    return Json{{"uuid", "u-1"},          {"symbol", "EURUSD"},   {"timeframe", "M5"},
                {"direction", "SELL"},    {"entry_time", "2024-03-01 09:00:00.75"},
                {"exit_time", "garbage"}, {"entry_price", 1.2},   {"exit_price", 1.19},
                {"stop_loss", 1.21},      {"take_profit", nullptr}, {"lot_size", 0.5},
                {"risk_amount", 50.0},    {"profit_loss", -25.0}, {"profit_loss_percent", -0.25},
                {"rr_planned", 0.0},      {"rr_achieved", 9.0},   {"trade_duration", "1:00:00"},
                {"close_reason", "MANUAL"}};
}

TEST(TradeRecordNormalize, StoredRecordsAreCompletedAndRecomputed) {
    const Json normalized = normalize_trade_record(stored_record());
    EXPECT_FALSE(normalized.contains("uuid"));
    const TradeRecord record = TradeRecord::from_json(normalized);
    EXPECT_EQ(record.trade_id, "u-1");
    EXPECT_EQ(record.entry_time, "2024-03-01T09:00:00+00:00");
    EXPECT_EQ(record.exit_time, "");
    EXPECT_DOUBLE_EQ(record.rr_achieved, -0.5);
    EXPECT_DOUBLE_EQ(record.gross_profit, -25.0);
    EXPECT_DOUBLE_EQ(record.net_profit, -25.0);
    EXPECT_DOUBLE_EQ(record.total_costs, 0.0);
    EXPECT_EQ(record.initial_stop_loss, 1.21);
    EXPECT_EQ(record.visible_trade_id, "");
    EXPECT_TRUE(record.spread_snapshot.is_object());

    Json no_risk = stored_record();
    no_risk.erase("risk_amount");
    no_risk["commission"] = 2.0;
    no_risk["swap"] = 0.5;
    const TradeRecord zero = TradeRecord::from_json(normalize_trade_record(no_risk));
    EXPECT_DOUBLE_EQ(zero.rr_achieved, 0.0);
    EXPECT_DOUBLE_EQ(zero.total_costs, 2.5);

    Json no_id = stored_record();
    no_id.erase("uuid");
    EXPECT_EQ(TradeRecord::from_json(normalize_trade_record(no_id)).trade_id.size(), 32U);

    Json missing = stored_record();
    missing.erase("symbol");
    EXPECT_THROW((void)TradeRecord::from_json(normalize_trade_record(missing)), core::TypeError);
    Json unknown = stored_record();
    unknown["colour"] = "red";
    EXPECT_THROW((void)TradeRecord::from_json(normalize_trade_record(unknown)), core::TypeError);
    EXPECT_THROW((void)normalize_trade_record(Json::array()), core::TypeError);
}

TEST(TradeDuration, TextForms) {
    const std::vector<std::pair<core::Microseconds, const char*>> cases{
        {0s, "0:00:00"},
        {1h + 5min + 9s, "1:05:09"},
        {25h, "1 day, 1:00:00"},
        {days{2} + 3h, "2 days, 3:00:00"},
        {days{1} + 1h + 1min + 1s + 500ms, "1 day, 1:01:01.500000"},
        {-1s, "-1 day, 23:59:59"},
    };
    for (const auto& [difference, text] : cases) EXPECT_EQ(format_trade_duration(difference), text);
}

}  // namespace
}  // namespace tav::trading
