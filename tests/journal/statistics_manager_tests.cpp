// The floating-point journal statistics over a scripted trade list: the
// figures of the map, the setup and mistake tables, the summaries, the
// process score, streaks and the equity curve, and their edge cases.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "journal/StatisticsManager.hpp"

namespace tav::journal {
namespace {

trading::TradeRecord record(const std::string& id, const std::string& exit_time, double profit, double rr = 0.0) {
    trading::TradeRecord r;
    r.trade_id = id;
    r.exit_time = exit_time;
    r.profit_loss = profit;
    r.gross_profit = profit;
    r.rr_achieved = rr;
    return r;
}

JournalEntry entry(const std::string& id, const std::string& setup, const std::string& mistake) {
    JournalEntry e;
    e.trade_id = id;
    e.setup_tag = setup;
    e.mistake_tag = mistake;
    return e;
}

// Six trades handed over out of exit order. In exit order they are
// t6 W, t1 W, t2 W, t3 L, t4 break-even, t5 L.
struct ScriptedTrades {
    std::vector<trading::TradeRecord> records = {
        record("t2", "2024-01-01T11:00:00+00:00", 50.0, 1.0),
        record("t5", "2024-01-01T14:00:00+00:00", -20.0, -0.5),
        record("t6", "2024-01-01T09:00:00+00:00", 40.0, 1.5),
        record("t3", "2024-01-01T12:00:00+00:00", -30.0, -1.0),
        record("t1", "2024-01-01T10:00:00+00:00", 100.0, 2.0),
        record("t4", "2024-01-01T13:00:00+00:00", 0.0, 0.0),
    };
    std::vector<JournalEntry> entries = {
        entry("t1", "Breakout", "None"),   entry("t2", " Breakout ", " FOMO "), entry("t3", "Reversal", "FOMO"),
        entry("t4", "   ", ""),            entry("t5", "Reversal", "fomo"),
    };
};

TEST(StatisticsManagerTest, ScriptedTradeListFigures) {
    const ScriptedTrades script;
    const TradingStatistics s = StatisticsManager().calculate(script.records, script.entries);

    struct Figure {
        const char* key;
        double actual;
        double expected;
    };
    const Figure figures[] = {
        {"total_trades", double(s.total_trades), 6},
        {"winning_trades", double(s.winning_trades), 3},
        {"losing_trades", double(s.losing_trades), 2},
        {"win_rate (break-even in the denominator)", s.win_rate, 50.0},
        {"gross_profit", s.gross_profit, 190.0},
        {"gross_loss", s.gross_loss, -50.0},
        {"net_profit", s.net_profit, 140.0},
        {"profit_factor", s.profit_factor, 3.8},
        {"average_win", s.average_win, 190.0 / 3.0},
        {"average_loss", s.average_loss, -25.0},
        {"average_rr (break-even included)", s.average_rr, 0.5},
        {"largest_win", s.largest_win, 100.0},
        {"largest_loss", s.largest_loss, -30.0},
        {"max_consecutive_wins (exit order)", double(s.max_consecutive_wins), 3},
        {"max_consecutive_losses (break-even ends a run)", double(s.max_consecutive_losses), 1},
        {"process_score (two FOMO charges, fomo none)", double(s.process_score), 88},
    };
    for (const Figure& f : figures) {
        EXPECT_DOUBLE_EQ(f.actual, f.expected) << f.key;
    }

    const std::vector<SetupAnalyticsRow> setups = {
        {"Breakout", 2, 2, 0, 100.0, 150.0, 1.5, 100.0, 0.0},
        {"Unspecified", 2, 1, 0, 50.0, 40.0, 0.75, 40.0, 0.0},
        {"Reversal", 2, 0, 2, 0.0, -50.0, -0.75, 0.0, -30.0},
    };
    EXPECT_EQ(s.setup_analytics, setups);
    ASSERT_EQ(s.mistake_analytics.size(), 3U);
    const std::vector<std::pair<std::string, double>> mistakes = {{"fomo", -20.0}, {"FOMO", 20.0}, {"None", 140.0}};
    for (std::size_t i = 0; i < mistakes.size(); ++i) {
        EXPECT_EQ(s.mistake_analytics[i].mistake, mistakes[i].first);
        EXPECT_DOUBLE_EQ(s.mistake_analytics[i].net_profit_impact, mistakes[i].second);
    }
    EXPECT_EQ(s.mistake_analytics[1].occurrences, 2U);
    EXPECT_DOUBLE_EQ(s.mistake_analytics[1].average_loss, -30.0);
    EXPECT_DOUBLE_EQ(s.mistake_analytics[1].win_rate, 50.0);
    EXPECT_DOUBLE_EQ(s.mistake_analytics[2].win_rate, 200.0 / 3.0);
    EXPECT_DOUBLE_EQ(s.mistake_analytics[2].average_loss, 0.0);

    EXPECT_EQ(s.best_setup, "Breakout");
    EXPECT_EQ(s.worst_setup, "Reversal");
    EXPECT_EQ(s.most_frequent_mistake, "FOMO (2)");
    EXPECT_EQ(s.most_expensive_mistake, "fomo (-20.00)");
    const std::vector<EquityPoint> curve = {{0, 0.0},   {1, 40.0},  {2, 140.0}, {3, 190.0},
                                            {4, 160.0}, {5, 160.0}, {6, 140.0}};
    EXPECT_EQ(s.equity_curve, curve);
}

TEST(StatisticsManagerTest, MapHasTheKeysInOrder) {
    const ScriptedTrades script;
    const core::Json map = StatisticsManager().calculate(script.records, script.entries).to_json();
    std::vector<std::string> keys;
    for (const auto& item : map.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, std::vector<std::string>(STATISTICS_KEYS.begin(), STATISTICS_KEYS.end()));
    EXPECT_EQ(map["setup_analytics"][0].dump(),
              R"({"setup":"Breakout","trades":2,"wins":2,"losses":0,"win_rate":100.0,"net_profit":150.0,)"
              R"("average_rr":1.5,"largest_win":100.0,"largest_loss":0.0})");
    EXPECT_EQ(map["mistake_analytics"][0].dump(),
              R"({"mistake":"fomo","occurrences":1,"net_profit_impact":-20.0,"average_loss":-20.0,"win_rate":0.0})");
    EXPECT_EQ(map["equity_curve"][1].dump(), "[1,40.0]");
}

TEST(StatisticsManagerTest, NoRecords) {
    const TradingStatistics s = StatisticsManager().calculate({});
    TradingStatistics expected;
    expected.equity_curve = {{0, 0.0}};
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.process_score, 100);
    EXPECT_TRUE(s.best_setup.empty() && s.worst_setup.empty() && s.most_frequent_mistake.empty() &&
                s.most_expensive_mistake.empty());
}

TEST(StatisticsManagerTest, OnlyWinsGiveZeroProfitFactorAndLossFigures) {
    const std::vector<trading::TradeRecord> records = {record("a", "1", 10.0), record("b", "2", 20.0),
                                                       record("c", "3", 30.0)};
    const TradingStatistics s = StatisticsManager().calculate(records);
    EXPECT_DOUBLE_EQ(s.profit_factor, 0.0);
    EXPECT_DOUBLE_EQ(s.average_loss, 0.0);
    EXPECT_DOUBLE_EQ(s.largest_loss, 0.0);
    EXPECT_DOUBLE_EQ(s.win_rate, 100.0);
    EXPECT_EQ(s.max_consecutive_wins, 3U);
    // Without journal entries every trade is "Unspecified" and "None".
    ASSERT_EQ(s.setup_analytics.size(), 1U);
    EXPECT_EQ(s.setup_analytics[0].setup, "Unspecified");
    ASSERT_EQ(s.mistake_analytics.size(), 1U);
    EXPECT_EQ(s.mistake_analytics[0].mistake, "None");
    EXPECT_EQ(s.most_frequent_mistake, "");
    EXPECT_EQ(s.most_expensive_mistake, "");
}

TEST(StatisticsManagerTest, ProcessScoreCharges) {
    const JournalAnalyticsManager analytics;
    struct Case {
        std::vector<std::string> mistakes;
        int score;
    };
    const Case cases[] = {
        {{" FOMO "}, 94},
        {{"fomo"}, 100},
        {{"Revenge Trade", "Moved Stop Loss", "Counter Trend", "Oversized Risk"}, 74},
        {std::vector<std::string>(13, "Revenge Trade"), 0},
        {{"Late Entry", "None", ""}, 100},
    };
    for (const Case& c : cases) {
        std::vector<trading::TradeRecord> records;
        std::vector<JournalEntry> entries;
        for (std::size_t i = 0; i < c.mistakes.size(); ++i) {
            records.push_back(record("t" + std::to_string(i), "x", -1.0));
            entries.push_back(entry("t" + std::to_string(i), "S", c.mistakes[i]));
        }
        EXPECT_EQ(analytics.process_score(analytics.join_trades(records, entries)), c.score)
            << testing::PrintToString(c.mistakes);
    }
}

TEST(StatisticsManagerTest, MistakeSummaries) {
    const std::vector<trading::TradeRecord> records = {record("a", "1", -100.0), record("b", "2", -25.5),
                                                       record("c", "3", 0.0), record("d", "4", -300.0),
                                                       record("e", "5", 10.0)};
    // The later of two entries for "e" wins; "d" has no mistake.
    const std::vector<JournalEntry> entries = {entry("a", "", "FOMO"), entry("b", "", "FOMO"),
                                               entry("c", "", "FOMO"), entry("d", "", "None"),
                                               entry("e", "", "Late Entry"), entry("e", "", "Counter Trend")};
    const JournalAnalyticsManager analytics;
    const auto joined = analytics.join_trades(records, entries);
    EXPECT_EQ(joined[4].mistake_tag(), "Counter Trend");
    EXPECT_EQ(analytics.most_frequent_mistake(joined), "FOMO (3)");
    EXPECT_EQ(analytics.most_expensive_mistake(analytics.mistake_analytics(joined)), "FOMO (-125.50)");
}

TEST(StatisticsManagerTest, SetupTiesKeepGroupOrder) {
    const JournalAnalyticsManager analytics;
    const std::vector<SetupAnalyticsRow> rows = {{"A", 2, 1, 1, 50.0, 10.0, 0.0, 0.0, 0.0},
                                                 {"B", 2, 1, 1, 50.0, 10.0, 0.0, 0.0, 0.0},
                                                 {"C", 5, 2, 3, 40.0, 10.0, 0.0, 0.0, 0.0}};
    EXPECT_EQ(analytics.best_setup(rows), "A");
    EXPECT_EQ(analytics.worst_setup(rows), "C");
    EXPECT_EQ(analytics.best_setup({}), "");
    const std::vector<trading::TradeRecord> records = {record("x", "1", 5.0), record("y", "1", 5.0)};
    const std::vector<JournalEntry> entries = {entry("x", "Second", ""), entry("y", "First", "")};
    const auto setups = analytics.setup_analytics(analytics.join_trades(records, entries));
    ASSERT_EQ(setups.size(), 2U);
    EXPECT_EQ(setups[0].setup, "Second");
    EXPECT_EQ(analytics.equity_curve(records, 1000.0),
              (std::vector<EquityPoint>{{0, 1000.0}, {1, 1005.0}, {2, 1010.0}}));
}

}  // namespace
}  // namespace tav::journal
