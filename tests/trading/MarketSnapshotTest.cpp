// Market snapshots and visible order numbers: the vocabulary records the
// trade engine adapter reads and hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/adapter/FrozenSpreadConfig.hpp"
#include "trading/adapter/MarketSnapshot.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"

namespace tav::trading {
namespace {

using test_support::message_of;

TEST(MarketSnapshot, TickPricesBySideAndMidQuoteLast) {
    const auto snapshot = MarketSnapshot::tick("2024-01-02T10:00:00+00:00", 1.1, 1.102);
    EXPECT_EQ(snapshot.mode(), "tick");
    ASSERT_TRUE(snapshot.last());
    EXPECT_NEAR(*snapshot.last(), 1.101, 1e-12);
    EXPECT_EQ(snapshot.entry_price("BUY"), 1.102);
    EXPECT_EQ(snapshot.entry_price("SELL"), 1.1);
    EXPECT_EQ(snapshot.exit_price("BUY"), 1.1);
    EXPECT_EQ(snapshot.exit_price("SELL"), 1.102);
    EXPECT_EQ(snapshot.floating_price("buy"), 1.1);
    EXPECT_EQ(snapshot.entry_price("buy"), 1.102);

    const auto with_last = MarketSnapshot::tick("2024-01-02T10:00:00Z", 1.1, 1.102, 1.2, 5.0);
    EXPECT_EQ(with_last.last(), 1.2);
    EXPECT_EQ(with_last.volume(), 5.0);
}

TEST(MarketSnapshot, CandleUsesTheCloseEverywhere) {
    const auto snapshot = MarketSnapshot::candle("2024-01-02T10:00:00+00:00", 1.0, 1.2, 0.9, 1.1);
    EXPECT_EQ(snapshot.mode(), "candle");
    EXPECT_EQ(snapshot.last(), 1.1);
    EXPECT_FALSE(snapshot.bid());
    for (const char* side : {"BUY", "SELL"}) {
        EXPECT_EQ(snapshot.entry_price(side), 1.1);
        EXPECT_EQ(snapshot.exit_price(side), 1.1);
        EXPECT_EQ(snapshot.floating_price(side), 1.1);
    }
    EXPECT_EQ(snapshot.required_high(), 1.2);
    EXPECT_EQ(snapshot.required_low(), 0.9);
}

TEST(MarketSnapshot, MissingPricesNameWhatIsMissing) {
    const auto no_ask = MarketSnapshot::tick("2024-01-02T10:00:00+00:00", 1.1, std::nullopt);
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)no_ask.entry_price("buy"); }),
              "Market snapshot is missing BUY tick entry price.");
    EXPECT_EQ(no_ask.entry_price("SELL"), 1.1);
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)no_ask.exit_price("SELL"); }),
              "Market snapshot is missing SELL tick exit price.");
    EXPECT_FALSE(no_ask.last());
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)no_ask.required_high(); }),
              "Market snapshot is missing candle high.");
}

TEST(MarketSnapshot, TimestampIsCanonicalUtc) {
    const auto snapshot = MarketSnapshot::candle("2024-01-02T12:00:00+02:00", 1, 1, 1, 1);
    EXPECT_EQ(core::format_iso_utc(snapshot.timestamp()), "2024-01-02T10:00:00+00:00");
    EXPECT_NE(message_of<core::Error>([] { (void)MarketSnapshot::tick("not a time", 1.0, 1.0); })
                  .find("MarketSnapshot.tick.replay_clock"),
              std::string::npos);
}

TEST(FrozenSpreadConfig, ReadsASavedSnapshotLeniently) {
    const auto config = FrozenSpreadConfig::from_snapshot(
        core::Json{{"spread_mode", "Fixed"}, {"fixed_spread", "2.5"}, {"symbol", "USDJPY"}});
    EXPECT_EQ(config, (FrozenSpreadConfig{"Fixed", 2.5, "USDJPY"}));
    EXPECT_EQ(FrozenSpreadConfig::from_snapshot(core::Json{{"spread_mode", ""}, {"fixed_spread", ""}}),
              FrozenSpreadConfig{});
    const SpreadEngine engine(config.spread_config());
    EXPECT_EQ(engine.spread_mode(), "fixed");
    EXPECT_EQ(engine.fixed_spread_pips(), 2.5);
}

TEST(TradeIdGenerator, IssuesConsecutiveNumbersFromTheStart) {
    TradeIdGenerator generator;
    EXPECT_EQ(generator.to_state(), (core::Json{{"next_visible_trade_id", 10001}}));
    EXPECT_EQ(generator.next(), "10001");
    EXPECT_EQ(generator.next(), "10002");
    EXPECT_EQ(generator.next_id(), 10003);
    EXPECT_EQ(TradeIdGenerator(0).next_id(), 10001);
    EXPECT_EQ(TradeIdGenerator(core::Json("")).next_id(), 10001);
    EXPECT_EQ(TradeIdGenerator(20000).next(), "20000");
}

TEST(TradeIdGenerator, ReserveMarksNumbersAndFallsBackToFreshOnes) {
    TradeIdGenerator generator;
    EXPECT_EQ(generator.reserve(core::Json(" 10005 ")), "10005");
    EXPECT_EQ(generator.next_id(), 10006);
    EXPECT_EQ(generator.reserve(core::Json(500)), "500");  // below the start: only marked
    EXPECT_EQ(generator.next_id(), 10006);
    // Not whole positive numbers: each consumes a fresh number.
    for (const core::Json& bad : {core::Json(""), core::Json("abc"), core::Json("10001.0"), core::Json(10001.0),
                                  core::Json(nullptr), core::Json(-3), core::Json("0")}) {
        const std::int64_t expected = generator.next_id();
        EXPECT_EQ(generator.reserve(bad), std::to_string(expected)) << bad.dump();
    }
    EXPECT_EQ(generator.reserve(std::string_view("")), "10013");
}

TEST(TradeIdGenerator, NextSkipsReservedNumbersUntilARestoreClearsThem) {
    TradeIdGenerator generator;
    (void)generator.reserve(core::Json(500));
    (void)generator.reserve(core::Json("10002"));
    EXPECT_EQ(generator.next(), "10003");
    generator.restore(core::Json(10001), {core::Json(10001)});
    EXPECT_EQ(generator.next(), "10002");  // the older reservations are gone
    EXPECT_EQ(generator.next(), "10003");
}

TEST(TradeIdGenerator, RestoreRebuildsFromSavedState) {
    TradeIdGenerator generator;
    generator.restore(core::Json(10010), {core::Json("10012"), core::Json("")});
    // 10012 moves the next number to 10013, the empty identity consumes it.
    EXPECT_EQ(generator.next_id(), 10014);
    EXPECT_EQ(generator.next(), "10014");

    generator.restore(core::Json(""));
    EXPECT_EQ(generator.next_id(), 10001);
    generator.restore(core::Json(50));
    EXPECT_EQ(generator.next_id(), 10001);
}

// The bulk restore over texts gives the generator of the restore over JSON
// values: the same next number and the same used numbers after it.
TEST(TradeIdGenerator, RestoreOverTextsMatchesTheRestoreOverValues) {
    const std::vector<std::vector<std::string>> lists = {
        {},
        {"10005", "", "10006", " 10009 ", "+10010", "-3", "0", "x", "10007.0", "", "10002"},
        {"20003", "20002", "20001", "20003", "", ""},
        {"9223372036854775807", "", "10001"},
        {"", "", "", "10001", "10002"},
    };
    for (const auto& list : lists) {
        for (const core::Json& next : {core::Json(nullptr), core::Json(10004), core::Json("10050")}) {
            std::vector<core::Json> values;
            std::vector<std::string_view> texts;
            for (const std::string& text : list) {
                values.push_back(text.empty() ? core::Json(nullptr) : core::Json(text));
                texts.emplace_back(text);
            }
            TradeIdGenerator by_values;
            by_values.restore(next, values);
            TradeIdGenerator by_texts;
            by_texts.restore_numbers(next, texts);
            ASSERT_EQ(by_texts.next_id(), by_values.next_id()) << next.dump() << " " << list.size();
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(by_texts.next(), by_values.next());
                EXPECT_EQ(by_texts.reserve(std::string_view(i % 2 == 0 ? "10006" : "20002")),
                          by_values.reserve(std::string_view(i % 2 == 0 ? "10006" : "20002")));
            }
        }
    }
}

// The used numbers against a plain set of them: reserves that start, extend,
// join and fall inside runs, issues that skip over them, in any order.
TEST(TradeIdGenerator, UsedNumbersBehaveAsTheSetOfEveryNumberGiven) {
    struct Model {
        std::int64_t next_id = TradeIdGenerator::DEFAULT_START;
        std::set<std::int64_t> used;
        std::string next() {
            while (used.contains(next_id)) ++next_id;
            used.insert(next_id);
            return std::to_string(next_id++);
        }
        std::string reserve(std::int64_t number) {
            used.insert(number);
            next_id = std::max(next_id, number + 1);
            return std::to_string(number);
        }
    };
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        TradeIdGenerator generator;
        Model model;
        // A narrow window, so that runs meet, join and are issued through.
        const std::int64_t low = TradeIdGenerator::DEFAULT_START - 5;
        const auto width = static_cast<std::int64_t>(10 + round * 3);
        for (int step = 0; step < 200; ++step) {
            if (random() % 3 == 0) {
                ASSERT_EQ(generator.next(), model.next()) << round << ":" << step;
            } else {
                const std::int64_t number = low + static_cast<std::int64_t>(random() % width) +
                                            (random() % 4 == 0 ? 3 * width : 0);
                const std::string text = std::to_string(number);
                ASSERT_EQ(generator.reserve(std::string_view(text)), model.reserve(number)) << round << ":" << step;
            }
            ASSERT_EQ(generator.next_id(), model.next_id) << round << ":" << step;
        }
    }
}

}  // namespace
}  // namespace tav::trading
