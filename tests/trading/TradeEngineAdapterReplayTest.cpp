// The adapter's replay-loop services: the swap replay gate, the per-step
// trade context, the tick-batch fast path and the snapping of fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <limits>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/NumberText.hpp"
#include "instruments/default_trading_products.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/SlippageEngine.hpp"
#include "trading/SpreadEngine.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "trading/trade_valuation.hpp"

namespace tav::trading {
namespace {

MarketSnapshot candle_at(const char* time, double close = 1.0) {
    return MarketSnapshot::candle(time, close, close, close, close);
}

//! A slippage engine switched on (its default amount).
std::shared_ptr<SlippageEngine> slipping() {
    SlippageConfig slippage;
    slippage.enabled = true;
    return std::make_shared<SlippageEngine>(SlippageSettings::from_config(slippage));
}

SwapConfig swaps_on(bool enabled) {
    SwapConfig config;
    config.enabled = enabled;
    config.long_swap = -1.0;
    config.short_swap = -1.0;
    return config;
}

class TradeEngineAdapterReplayTest : public ::testing::Test {
protected:
    TradeEngineAdapterReplayTest() {
        account.set_account_currency("USD");
        adapter.set_snapshot_provider([this] { return current; });
    }

    std::shared_ptr<Trade> open(std::string_view direction, double lots, std::optional<double> stop_loss = std::nullopt,
                                std::optional<double> take_profit = std::nullopt) {
        MarketTradeOptions options;
        options.lot_size = lots;
        options.stop_loss = stop_loss;
        options.take_profit = take_profit;
        const auto event = adapter.open_market_trade(direction, options);
        EXPECT_TRUE(event && event->is(LifecycleEventType::OPENED)) << (event ? event->rejection_reason : "none");
        return event ? event->trade : nullptr;
    }

    AccountManager account{1000.0};
    PositionManager book{account};
    LeverageEngine leverage;
    TradeEngineAdapter adapter{book, account};
    std::optional<MarketSnapshot> current = candle_at("2024-01-01T10:00:00+00:00");
};

TEST_F(TradeEngineAdapterReplayTest, SwapGateAnswersOncePerTimestampAndResets) {
    // Off without an engine, and with an engine whose swaps are off.
    EXPECT_FALSE(adapter.prepare_swap_replay_step(current));
    auto swaps = std::make_shared<SwapEngine>(swaps_on(false));
    adapter.set_swap_engine(swaps);
    EXPECT_FALSE(adapter.prepare_swap_replay_step(current));
    EXPECT_EQ(adapter.swap_rollover_due_evaluations(), 0u);

    swaps->configure(swaps_on(true));
    // The first question after a reset is due whatever the time ...
    EXPECT_TRUE(adapter.prepare_swap_replay_step(candle_at("2024-01-01T10:00:00+00:00")));
    // ... and the same timestamp is answered from the cache.
    EXPECT_TRUE(adapter.prepare_swap_replay_step(candle_at("2024-01-01T10:00:00+00:00")));
    EXPECT_EQ(adapter.swap_rollover_due_evaluations(), 1u);
    // Time that does not advance, and time without a rollover passed, are not due.
    EXPECT_FALSE(adapter.prepare_swap_replay_step(candle_at("2024-01-01T09:00:00+00:00")));
    EXPECT_FALSE(adapter.prepare_swap_replay_step(candle_at("2024-01-01T23:59:00+00:00")));
    // Midnight passed since the last check.
    EXPECT_TRUE(adapter.prepare_swap_replay_step(candle_at("2024-01-02T00:00:00+00:00")));
    EXPECT_EQ(adapter.swap_rollover_due_evaluations(), 4u);

    // A step without a snapshot forgets the cached answer but keeps the last check.
    current.reset();
    EXPECT_FALSE(adapter.prepare_replay_trade_context());
    EXPECT_FALSE(adapter.prepare_swap_replay_step(candle_at("2024-01-02T00:00:00+00:00")));
    EXPECT_EQ(adapter.swap_rollover_due_evaluations(), 5u);

    // Replacing book and account (a new simulation) makes the next check due.
    AccountManager other_account{500.0};
    PositionManager other_book{other_account};
    adapter.set_managers(other_book, other_account);
    EXPECT_TRUE(adapter.prepare_swap_replay_step(candle_at("2024-01-02T00:00:00+00:00")));
    adapter.reset_swap_replay_gate();
    EXPECT_TRUE(adapter.prepare_swap_replay_step(candle_at("2024-01-02T00:30:00+00:00")));
    adapter.reset_swap_runtime_counters();
    EXPECT_EQ(adapter.swap_rollover_due_evaluations(), 0u);
}

TEST_F(TradeEngineAdapterReplayTest, ContextHoldsTheStepsTradesWithTheirFrozenSpreads) {
    adapter.set_spread_engine(std::make_shared<SpreadEngine>(SpreadConfig{"Fixed", 2.0, "EURUSD"}));
    const auto fixed = open("SELL", 0.10);
    adapter.set_spread_engine(nullptr);  // later trades open on the data's own quotes
    const auto variable = open("SELL", 0.10);
    adapter.set_margin_engine(nullptr, [] { return std::string("EURUSD.x"); });

    const auto context = adapter.prepare_replay_trade_context(MarketSnapshot::tick("2024-01-01T10:01:00+00:00",
                                                                                   1.0010, 1.0011));
    ASSERT_TRUE(context);
    EXPECT_EQ(adapter.replay_context_allocations(), 1u);
    ASSERT_EQ(context->trade_views.size(), 2u);
    EXPECT_EQ(context->open_trades, (std::vector<std::shared_ptr<Trade>>{fixed, variable}));
    EXPECT_EQ(context->trade_views[0].trade, fixed);
    // The sell opened under the fixed spread still closes at bid + 2 pips.
    EXPECT_NEAR(*context->trade_views[0].close_side_price, 1.0012, 1e-12);
    EXPECT_EQ(*context->trade_views[1].close_side_price, 1.0011);
    EXPECT_EQ(context->symbol, "EURUSD.x");
    EXPECT_EQ(context->instrument->symbol(), adapter.instrument().symbol());

    // A context is a value: a close after its preparation does not change it,
    // and a view of a closed trade is no longer valued.
    ASSERT_TRUE(adapter.close_trade(fixed, context->snapshot));
    EXPECT_EQ(book.open_position_count(), 1u);
    EXPECT_EQ(context->open_trades.size(), 2u);
    const double closed_profit = fixed->profit;
    const auto valued = adapter.update_floating_pnl(*context);
    EXPECT_EQ(fixed->profit, closed_profit);
    EXPECT_NEAR(valued.floating_pnl, (1.0 - 1.0011) * 0.10 * 100000.0, 1e-9);
}

// The step context is kept between ticks and renewed in place; after each
// change that can reach it, the kept one must equal one built afresh.
TEST_F(TradeEngineAdapterReplayTest, KeptStepContextEqualsAFreshOneAfterEveryChange) {
    AccountManager other_account{1000.0};
    other_account.set_account_currency("USD");
    PositionManager other_book{other_account};
    std::shared_ptr<Trade> buy;
    std::shared_ptr<Trade> sell;
    const auto at = [](int second, double bid) {
        const std::string time = "2024-01-01T10:01:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
                                 "+00:00";
        return MarketSnapshot::tick(time.c_str(), bid, bid + 0.0002);
    };
    const auto same_bits = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    const struct Case {
        const char* change;
        std::function<void()> make;
    } cases[] = {
        {"only the market moves", [] {}},
        {"an opening", [&] { buy = open("BUY", 0.10, 0.9000, 1.2000); }},
        {"a second opening", [&] { sell = open("SELL", 0.20); }},
        {"a stop moved through the book", [&] { ASSERT_TRUE(book.update_stop_loss(0.9500, buy->trade_id)); }},
        {"a target cleared through the book", [&] { ASSERT_TRUE(book.update_take_profit(std::nullopt, buy->trade_id)); }},
        {"a partial close", [&] { ASSERT_TRUE(adapter.partial_close_trade(buy, 0.05, current)); }},
        {"another spread engine",
         [&] { adapter.set_spread_engine(std::make_shared<SpreadEngine>(SpreadConfig{"Fixed", 2.0, "EURUSD"})); }},
        {"another instrument context", [&] { adapter.set_trading_context(adapter.instrument(), adapter.trading_product()); }},
        {"another symbol", [&] { adapter.set_margin_engine(nullptr, [] { return std::string("EURUSD.x"); }); }},
        {"a close", [&] { ASSERT_TRUE(adapter.close_trade(sell, current)); }},
        {"another book", [&] { adapter.set_managers(other_book, other_account); }},
        {"the first book again", [&] { adapter.set_managers(book, account); }},
    };
    int second = 0;
    (void)adapter.step_replay_trade_context(at(second++, 1.0000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        const MarketSnapshot market = at(second, 1.0000 + 0.0001 * second);
        ++second;
        const auto kept = adapter.step_replay_trade_context(market);  // a copy of the kept one
        adapter.forget_replay_context();
        const auto fresh = adapter.step_replay_trade_context(market);
        ASSERT_TRUE(kept && fresh);
        EXPECT_EQ(kept->snapshot.timestamp(), fresh->snapshot.timestamp());
        EXPECT_EQ(kept->open_trades, fresh->open_trades);
        EXPECT_EQ(kept->instrument, fresh->instrument);
        EXPECT_EQ(kept->trading_product, fresh->trading_product);
        EXPECT_EQ(kept->symbol, fresh->symbol);
        EXPECT_EQ(kept->figures_revision, fresh->figures_revision);
        ASSERT_EQ(kept->trade_views.size(), fresh->trade_views.size());
        for (std::size_t i = 0; i < kept->trade_views.size(); ++i) {
            const TradeRuntimeView& k = kept->trade_views[i];
            const TradeRuntimeView& f = fresh->trade_views[i];
            EXPECT_EQ(k.trade, f.trade);
            EXPECT_EQ(k.spread_engine, f.spread_engine) << "view " << i;
            EXPECT_EQ(k.close_side_price, f.close_side_price) << "view " << i;
            EXPECT_TRUE(same_bits(k.figures.stop_loss, f.figures.stop_loss) &&
                        same_bits(k.figures.take_profit, f.figures.take_profit) &&
                        same_bits(k.figures.current_volume, f.figures.current_volume) &&
                        k.figures.open == f.figures.open)
                << "view " << i;
        }
    }
    // Renewing in place builds nothing: one build for the first step and one
    // per forced rebuild, none for the kept steps in between.
    const auto built = adapter.replay_context_allocations();
    for (int i = 0; i < 5; ++i) (void)adapter.step_replay_trade_context(at(59, 1.0010));
    EXPECT_EQ(adapter.replay_context_allocations(), built);
}

TEST_F(TradeEngineAdapterReplayTest, TickBatchFastPathRefusesAnyPossibleSideEffect) {
    const std::vector<double> bids{1.0005, 1.0002, 1.0008};
    const std::vector<double> asks{1.0006, 1.0003, 1.0009};
    auto check = [&] { return adapter.safe_tick_batch_final_floating_pnl(bids, asks, 100.0, 50.0, false); };

    EXPECT_EQ(check(), 0.0);  // nothing open
    EXPECT_FALSE(adapter.safe_tick_batch_final_floating_pnl({}, {}, 100.0, 50.0, false));
    EXPECT_FALSE(adapter.safe_tick_batch_final_floating_pnl(bids, asks, 100.0, 50.0, true));

    const auto buy = open("BUY", 0.10, 0.9, 1.1);
    const auto sell = open("SELL", 0.20);
    const auto total = check();
    ASSERT_TRUE(total);
    // The same figure a valuation at the last tick gives.
    const auto valued = adapter.update_floating_pnl(MarketSnapshot::tick("2024-01-01T10:02:00+00:00", 1.0008, 1.0009));
    EXPECT_DOUBLE_EQ(*total, valued.floating_pnl);

    // A level within one tick of the batch's prices: the lowest bid is 1.0002.
    buy->stop_loss = 1.0002 - 1e-13;
    EXPECT_FALSE(check());
    buy->stop_loss = 1.0001;
    EXPECT_TRUE(check());
    sell->take_profit = 1.0003;
    EXPECT_FALSE(check());
    sell->take_profit.reset();

    struct Switch {
        const char* what;
        std::function<void()> on;
        std::function<void()> off;
    };
    auto swaps = std::make_shared<SwapEngine>(swaps_on(true));
    const Switch switches[] = {
        {"full listener", [&] { adapter.add_listener(make_lifecycle_listener([](const TradeLifecycleEvent&) {})); },
         [&] {}},
        {"swaps", [&] { adapter.set_swap_engine(swaps); }, [&] { adapter.set_swap_engine(nullptr); }},
        {"slippage", [&] { adapter.set_slippage_engine(slipping()); }, [&] { adapter.set_slippage_engine(nullptr); }},
        {"account currency", [&] { account.set_account_currency("EUR"); },
         [&] { account.set_account_currency("USD"); }},
        {"unknown direction", [&] { sell->direction = "HOLD"; }, [&] { sell->direction = "SELL"; }},
    };
    // The listener cannot be removed, so it goes last.
    for (std::size_t i = std::size(switches); i-- > 0;) {
        SCOPED_TRACE(switches[i].what);
        if (i == 0) continue;
        switches[i].on();
        EXPECT_FALSE(check());
        switches[i].off();
        EXPECT_TRUE(check());
    }
    switches[0].on();
    EXPECT_FALSE(check());
}

TEST_F(TradeEngineAdapterReplayTest, TickBatchFastPathWatchesTheMarginThreshold) {
    // Used margin 100 (0.10 lots at 1.0 and 1:100), balance 1000, levels 100/50.
    auto margin = std::make_shared<MarginEngine>(leverage);
    adapter.set_margin_engine(margin);
    const auto buy = open("BUY", 0.10);
    ASSERT_EQ(margin->used_margin(book.open_positions_view()), 100.0);
    ASSERT_EQ(account.balance(), 1000.0);

    // A lowest total of −900 (a hair below: 0.91 − 1.0 is a hair above −0.09
    // in doubles): 1000 − 900 ≤ 100 × 100 ÷ 100, the batch could reach a
    // margin call. A lowest total of −899 cannot.
    const std::vector<double> reaching{1.0, 0.9099999999, 0.95};
    EXPECT_FALSE(adapter.safe_tick_batch_final_floating_pnl(reaching, reaching, 100.0, 50.0, false));
    const std::vector<double> short_of_it{1.0, 0.9101, 0.95};
    const auto total = adapter.safe_tick_batch_final_floating_pnl(short_of_it, short_of_it, 100.0, 50.0, false);
    ASSERT_TRUE(total);
    EXPECT_NEAR(*total, -500.0, 1e-9);
    // The higher of the two levels is the threshold.
    EXPECT_FALSE(adapter.safe_tick_batch_final_floating_pnl(short_of_it, short_of_it, 50.0, 110.0, false));
}

// The quiet band: each position's levels on the quote side it closes on
// (with a tick's margin), a listener's equity range, the next rollover, and
// what it refuses to prove.
TEST_F(TradeEngineAdapterReplayTest, QuietBandHoldsEachLevelOnItsCloseSideAndRefusesWhatItCannotProve) {
    auto spread = std::make_shared<SpreadEngine>();
    adapter.set_spread_engine(spread);
    ASSERT_TRUE(open("BUY", 0.10, 0.9900, 1.0200));  // closes on the bid
    spread->set_config(SpreadConfig{"Fixed", core::Json(2), "EURUSD"});
    const auto sell = open("SELL", 0.10, 1.0150, 0.9950);  // on the bid plus 2 pips
    ASSERT_TRUE(sell);
    spread->set_config(SpreadConfig{"Zero", core::Json(0), "EURUSD"});
    ASSERT_TRUE(open("BUY", 0.10, 0.9800));  // on the mid
    const core::UtcTimeNs at{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1} + std::chrono::hours{11}};
    const auto quiet = [&](double bid, double ask, double mid) {
        const auto band = adapter.quiet_tick_band(0.0, 100.0, 50.0, false);
        return band && band->prices_hold(at, bid, ask, mid) && band->floating_holds(bid, ask, mid, 1.0, 1000.0);
    };
    const struct {
        const char* what;
        double bid;
        double ask;
        double mid;
        bool quiet;
    } probes[] = {
        {"clear of every level", 1.0000, 1.0001, 1.00005, true},
        {"the sell's stop two pips and a tick above the bid", 1.01478, 1.0148, 1.0, true},
        {"the sell's stop two pips above the bid", 1.01480, 1.0149, 1.0, false},
        {"the sell's target two pips and a tick below", 0.99482, 0.9949, 1.0, true},
        {"the sell's target two pips below", 0.99480, 0.9949, 1.0, false},
        {"an ask that no position closes on", 1.0, 1.5, 1.0, true},
        {"the zero-spread buy's stop half a point under the mid", 1.0, 1.0, 0.980005, true},
        {"the zero-spread buy's stop within rounding of the mid", 1.0, 1.0, 0.98 + 5e-13, false},
        {"no price", std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0, false},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.what);
        EXPECT_EQ(quiet(probe.bid, probe.ask, probe.mid), probe.quiet);
    }
    // On a price grid an exit fills at the quote snapped to it: a level within
    // a tick of the quote may be reached.
    instruments::InstrumentFields fields = adapter.instrument().fields();
    fields.tick_size = 0.00001;
    adapter.set_trading_context(instruments::Instrument(fields), adapter.trading_product());
    EXPECT_TRUE(quiet(1.0, 1.0, 0.980015));
    EXPECT_FALSE(quiet(1.0, 1.0, 0.980005)) << "snaps onto the stop";

    // A rollover ends the band: ticks at or after the next one take the full way.
    auto swaps = std::make_shared<SwapEngine>(swaps_on(true));
    adapter.set_swap_engine(swaps);
    EXPECT_FALSE(adapter.quiet_tick_band(0.0, 100.0, 50.0, false)->prices_hold(at, 1.0, 1.0001, 1.00005))
        << "no check yet: the next one is due whatever the time";
    (void)adapter.prepare_swap_replay_step(MarketSnapshot::tick("2024-01-01T10:00:00+00:00", 1.0, 1.0001));
    const auto band = adapter.quiet_tick_band(0.0, 100.0, 50.0, false);
    const core::UtcTimeNs midnight{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}};
    EXPECT_TRUE(band->prices_hold(midnight - std::chrono::nanoseconds{1}, 1.0, 1.0001, 1.00005));
    EXPECT_FALSE(band->prices_hold(midnight, 1.0, 1.0001, 1.00005));
    adapter.set_swap_engine(nullptr);

    struct Refusal {
        const char* what;
        std::function<void()> on;
        std::function<void()> off;
    };
    bool range_known = false;
    const Refusal refusals[] = {
        {"slippage", [&] { adapter.set_slippage_engine(slipping()); }, [&] { adapter.set_slippage_engine(nullptr); }},
        {"a direction other than BUY or SELL", [&] { sell->direction = "HOLD"; }, [&] { sell->direction = "SELL"; }},
        {"a listener whose range is not known yet",
         [&] {
             (void)adapter.add_listener(make_lifecycle_listener([](const TradeLifecycleEvent&) {}), [&] {
                 return range_known ? std::optional(QuietEquityRange{900.0, 1100.0}) : std::nullopt;
             });
         },
         [&] { range_known = true; }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        refusal.on();
        EXPECT_FALSE(adapter.quiet_tick_band(0.0, 100.0, 50.0, false));
        refusal.off();
        EXPECT_TRUE(adapter.quiet_tick_band(0.0, 100.0, 50.0, false));
    }
    // The buy and the sell cancel out; the zero-spread buy moves the equity
    // (1000 − 2 + (mid − 1) × 10000) past the listener's 1100 above a mid of 1.0102.
    EXPECT_TRUE(quiet(1.0000, 1.0001, 1.0050));
    EXPECT_FALSE(quiet(1.0000, 1.0001, 1.0150));
    // A latch the next check would clear (no margin used) is not proven.
    EXPECT_FALSE(adapter.quiet_tick_band(0.0, 100.0, 50.0, true));
    (void)adapter.add_listener(make_lifecycle_listener([](const TradeLifecycleEvent&) {}));
    EXPECT_FALSE(adapter.quiet_tick_band(0.0, 100.0, 50.0, false)) << "a listener that hears every valuation";
}

// At the margin-call and stop-out lines the band decides as the stop-out check
// does, to the last bit of the price: of the highest bid at or below a line
// and the double above it, the one on which the check latches, releases or
// closes is not quiet and the other one is.
TEST_F(TradeEngineAdapterReplayTest, QuietBandMeetsTheMarginLinesToTheLastBit) {
    auto margin = std::make_shared<MarginEngine>(leverage);
    adapter.set_margin_engine(margin);
    const auto buy = open("BUY", 0.10);
    ASSERT_TRUE(buy);
    const double used = margin->used_margin(book.open_positions_view());
    ASSERT_GT(used, 0.0);
    const core::UtcTimeNs at{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1} + std::chrono::hours{11}};
    // The margin level after a valuation at `bid`, computed as the valuation and the check compute it.
    const auto level_at = [&](double bid) {
        const double profit = (bid - buy->entry_price) * buy->current_volume * valuation::contract_multiplier(*buy) * 1.0;
        return MarginEngine::margin_level(account.balance() + (0.0 + profit), used);
    };
    const auto last_at_or_below = [&](double line) {
        double low = 0.0;
        double high = buy->entry_price;
        for (int i = 0; i < 200; ++i) {
            const double middle = (low + high) / 2.0;
            (level_at(middle) <= line ? low : high) = middle;
        }
        while (level_at(low) > line) low = std::nextafter(low, 0.0);
        while (level_at(std::nextafter(low, 2.0)) <= line) low = std::nextafter(low, 2.0);
        return low;
    };
    const auto above = [](double bid) { return std::nextafter(bid, 2.0); };
    for (const bool latched : {false, true}) {
        for (const auto& [margin_call, stop_out] : {std::pair{100.0, 50.0}, std::pair{40.0, 37.5}}) {
            SCOPED_TRACE(::testing::Message() << "latched " << latched << ", levels " << margin_call << "/" << stop_out);
            const auto band = adapter.quiet_tick_band(used, margin_call, stop_out, latched);
            ASSERT_TRUE(band);
            const auto quiet = [&](double bid) {
                return band->prices_hold(at, bid, bid, bid) &&
                       band->floating_holds(bid, bid, bid, 1.0, account.balance());
            };
            const double call = last_at_or_below(margin_call);
            const double out = last_at_or_below(stop_out);
            SCOPED_TRACE(fmt::format("margin call at {:.17g}, stop-out at {:.17g}", call, out));
            EXPECT_FALSE(quiet(out)) << "a stop-out";
            if (latched) {
                EXPECT_TRUE(quiet(call));
                EXPECT_FALSE(quiet(above(call))) << "the latch is released";
                EXPECT_TRUE(quiet(above(out)));
            } else {
                EXPECT_FALSE(quiet(call)) << "a margin call";
                EXPECT_TRUE(quiet(above(call)));
            }
        }
    }
}

TEST_F(TradeEngineAdapterReplayTest, FillsSnapToTheTickGridExactly) {
    instruments::InstrumentFields fields = adapter.instrument().fields();
    fields.tick_size = 0.00001;
    const instruments::Instrument five_digits(fields);
    adapter.set_trading_context(five_digits, adapter.trading_product());

    // Against the exact decimal snapping, including prices half-way between
    // two grid points, where the double shortcut must step aside.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> prices(0.5, 2.0);
    std::vector<double> samples{1.100005, 1.100015, 0.999995, 1.23456, 1.1, 1.0000049999, 1.0000050001};
    for (int i = 0; i < 2000; ++i) samples.push_back(prices(random));
    for (const double price : samples) {
        const double expected = adapter.price_presentation().normalize(price).to_double();
        const MarketSnapshot snapshot = MarketSnapshot::tick("2024-01-01T10:00:00+00:00", price, price);
        ASSERT_EQ(adapter.execution_entry_price("BUY", snapshot), expected) << core::shortest_repr(price);
    }
}

// Without slippage the exit check snaps each side's quote once per tick; with
// slippage switched on at zero pips every fill takes the full path. Both must
// close the same trades in the same order at the same prices, and value the
// rest to the same bits.
TEST(TradeEngineAdapterReplay, SharedQuoteSnappingMatchesTheFillByFillPath) {
    struct Rig {
        explicit Rig(bool full_path) {
            account.set_account_currency("USD");
            instruments::InstrumentFields fields = adapter.instrument().fields();
            fields.tick_size = 0.00001;
            adapter.set_trading_context(instruments::Instrument(fields), adapter.trading_product());
            if (full_path) {
                SlippageSettings settings;
                settings.enabled = true;
                settings.value = 0.0;
                adapter.set_slippage_engine(std::make_shared<SlippageEngine>(settings));
            }
        }
        AccountManager account{1e9};
        PositionManager book{account};
        TradeEngineAdapter adapter{book, account};
        std::vector<std::shared_ptr<Trade>> opened;
    };
    Rig fast(false);
    Rig full(true);
    ASSERT_FALSE(fast.adapter.slippage_engine()->is_enabled());
    ASSERT_TRUE(full.adapter.slippage_engine()->is_enabled());

    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> offset(0.0002, 0.0030);
    const MarketSnapshot opening = MarketSnapshot::tick("2024-01-02T10:00:00+00:00", 1.10000, 1.10002);
    for (int i = 0; i < 40; ++i) {
        const bool buy = i % 3 != 0;
        const double stop = offset(random);
        const double target = offset(random);
        MarketTradeOptions options;
        options.lot_size = 0.10;
        options.snapshot = opening;
        options.stop_loss = buy ? 1.1 - stop : 1.1 + stop;
        options.take_profit = buy ? 1.1 + target : 1.1 - target;
        for (Rig* rig : {&fast, &full}) {
            const auto event = rig->adapter.open_market_trade(buy ? "BUY" : "SELL", options);
            ASSERT_TRUE(event && event->trade);
            rig->opened.push_back(event->trade);
        }
    }

    // Off-grid quotes, some half-way between two grid points.
    std::normal_distribution<double> step(0.0, 0.00015);
    double bid = 1.10000;
    std::size_t closes = 0;
    for (int t = 0; t < 400; ++t) {
        bid += step(random);
        const double quoted = t % 7 == 0 ? std::round(bid * 1e5) / 1e5 + 0.000005 : bid;
        const MarketSnapshot snapshot = MarketSnapshot::tick(
            core::UtcTime(std::chrono::sys_days(std::chrono::year(2024) / 1 / 2)) + std::chrono::hours(10) +
                std::chrono::seconds(t + 1),
            quoted, quoted + 0.000023);
        std::vector<std::string> outcome[2];
        for (Rig* rig : {&fast, &full}) {
            std::vector<std::string>& seen = outcome[rig == &fast ? 0 : 1];
            const auto context = rig->adapter.prepare_replay_trade_context(snapshot);
            ASSERT_TRUE(context);
            const auto events = rig->adapter.evaluate_exit_levels(*context);
            for (const auto& event : events) {
                ASSERT_TRUE(event.trade);
                const auto index = std::find(rig->opened.begin(), rig->opened.end(), event.trade) - rig->opened.begin();
                seen.push_back(std::to_string(index) + " " + event.close_reason + " " +
                               core::shortest_repr(*event.trade->close_price));
            }
            if (events.empty()) {
                seen.push_back("floating " + core::shortest_repr(rig->adapter.update_floating_pnl(*context).floating_pnl));
            }
        }
        ASSERT_EQ(outcome[0], outcome[1]) << "tick " << t;
        if (outcome[0].empty() || outcome[0].front().rfind("floating", 0) != 0) closes += outcome[0].size();
    }
    EXPECT_GT(closes, 10u);
    EXPECT_EQ(fast.account.balance(), full.account.balance());
}

// A context's figures let a step's exit check and valuation leave the records
// alone. A rig whose contexts are told not to trust them (no figures revision)
// reads every record as before. Both must close the same trades in the same
// order at the same prices and value every record to the same bits, over tick
// and candle steps, while levels are edited or cleared, trades partly or fully
// closed and new ones opened between steps, and also between a context's
// preparation and its evaluation, which must then read the records.
TEST(TradeEngineAdapterReplay, ContextFiguresMatchTheRecordByRecordPath) {
    struct Rig {
        Rig() {
            account.set_account_currency("USD");
            instruments::InstrumentFields fields = adapter.instrument().fields();
            fields.tick_size = 0.00001;
            adapter.set_trading_context(instruments::Instrument(fields), adapter.trading_product());
        }
        std::string name_of(const std::shared_ptr<Trade>& trade) const {
            return std::to_string(std::find(opened.begin(), opened.end(), trade) - opened.begin());
        }
        AccountManager account{1e9};
        PositionManager book{account};
        TradeEngineAdapter adapter{book, account};
        std::vector<std::shared_ptr<Trade>> opened;
    };
    Rig figures;
    Rig records;
    Rig* const rigs[] = {&figures, &records};

    std::mt19937_64 random(23);
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto distance = [&] { return std::uniform_real_distribution<double>(0.0002, 0.0030)(random); };
    const auto maybe_level = [&](double level) { return chance(0.15) ? std::nullopt : std::optional(level); };

    double bid = 1.10000;
    const auto open_one = [&](const MarketSnapshot& at) {
        const bool buy = chance(0.6);
        MarketTradeOptions options;
        options.lot_size = std::array{0.10, 0.20, 0.30, 0.50}[pick(4)];
        options.snapshot = at;
        options.stop_loss = maybe_level(buy ? bid - distance() : bid + distance());
        options.take_profit = maybe_level(buy ? bid + distance() : bid - distance());
        for (Rig* rig : rigs) {
            const auto event = rig->adapter.open_market_trade(buy ? "BUY" : "SELL", options);
            ASSERT_TRUE(event && event->trade) << (event ? event->rejection_reason : "none");
            rig->opened.push_back(event->trade);
        }
    };
    // One change, the same in both rigs, to the same (n-th open) trade.
    const auto change = [&](const MarketSnapshot& at) {
        const std::size_t open = figures.book.open_position_count();
        const std::size_t kind = open == 0 ? 5 : pick(6);
        if (kind == 5) return open_one(at);
        const std::size_t n = pick(open);
        const bool buy = figures.book.open_positions_view()[n]->is_buy();
        const double stop = buy ? bid - distance() : bid + distance();
        const double target = buy ? bid + distance() : bid - distance();
        const double volume = figures.book.open_positions_view()[n]->current_volume;
        const double part = 0.01 * static_cast<double>(1 + pick(static_cast<std::size_t>(std::lround(volume * 100.0))));
        for (Rig* rig : rigs) {
            const std::shared_ptr<Trade> trade = rig->book.open_positions_view()[n];
            switch (kind) {
                case 0:
                    ASSERT_TRUE(rig->book.update_stop_loss(stop, trade->trade_id));
                    break;
                case 1:
                    ASSERT_TRUE(rig->book.update_take_profit(target, trade->trade_id));
                    break;
                case 2:
                    ASSERT_TRUE(n % 2 ? rig->book.update_stop_loss(std::nullopt, trade->trade_id)
                                      : rig->book.update_take_profit(std::nullopt, trade->trade_id));
                    break;
                case 3: {
                    // A part that would leave less than the minimum is refused, in both rigs.
                    const auto event = rig->adapter.partial_close_trade(trade, part, at);
                    ASSERT_TRUE(event);
                    break;
                }
                default:
                    ASSERT_TRUE(rig->adapter.close_trade(trade, at));
                    break;
            }
        }
    };

    const core::UtcTime start = core::UtcTime(std::chrono::sys_days(std::chrono::year(2024) / 1 / 2)) + std::chrono::hours(10);
    const MarketSnapshot opening = MarketSnapshot::tick(start, bid, bid + 0.00002);
    for (int i = 0; i < 24; ++i) open_one(opening);

    std::normal_distribution<double> step(0.0, 0.00012);
    std::size_t closes = 0;
    std::size_t valuations = 0;
    std::size_t on_figures = 0;
    std::size_t stale = 0;
    for (int t = 0; t < 1500; ++t) {
        bid += step(random);
        const core::UtcTime time = start + std::chrono::seconds(t + 1);
        const double range = std::fabs(step(random));
        const MarketSnapshot snapshot = t % 9 == 4 ? MarketSnapshot::candle(time, bid, bid + range, bid - range, bid)
                                                   : MarketSnapshot::tick(time, bid, bid + 0.000023);
        if (chance(0.3)) change(snapshot);
        std::optional<ReplayTradeContext> contexts[2];
        for (std::size_t r = 0; r < 2; ++r) {
            contexts[r] = rigs[r]->adapter.prepare_replay_trade_context(snapshot);
            ASSERT_TRUE(contexts[r]);
        }
        contexts[1]->figures_revision.reset();
        if (chance(0.1)) change(snapshot);
        if (contexts[0]->figures_revision == figures.book.revision()) {
            ++on_figures;
        } else {
            ++stale;
        }

        std::vector<std::string> outcome[2];
        for (std::size_t r = 0; r < 2; ++r) {
            Rig& rig = *rigs[r];
            std::vector<std::string>& seen = outcome[r];
            const auto events = rig.adapter.evaluate_exit_levels(*contexts[r]);
            for (const auto& event : events) {
                seen.push_back(std::string(event.type_text()) + " " + event.rejection_reason);
                if (!event.trade) continue;
                seen.back() += rig.name_of(event.trade) + " " + event.close_reason + " " +
                               core::shortest_repr(*event.trade->close_price);
            }
            if (!events.empty()) continue;
            const auto valued = rig.adapter.update_floating_pnl(*contexts[r]);
            seen.push_back(std::string(valued.type_text()) + " " + core::shortest_repr(valued.floating_pnl));
            for (const auto& trade : rig.opened) {
                seen.push_back(core::shortest_repr(trade->profit) + " " + core::shortest_repr(trade->gross_profit) +
                               " " + core::shortest_repr(trade->net_profit) + " " +
                               core::shortest_repr(trade->total_costs));
            }
        }
        ASSERT_EQ(outcome[0], outcome[1]) << "step " << t;
        if (outcome[0].front().rfind("CLOSED", 0) == 0) {
            closes += outcome[0].size();
        } else {
            ++valuations;
        }
        ASSERT_EQ(figures.account.balance(), records.account.balance()) << "step " << t;
        ASSERT_EQ(figures.account.equity(), records.account.equity()) << "step " << t;
    }
    EXPECT_GT(closes, 30u);
    EXPECT_GT(valuations, 300u);
    EXPECT_GT(on_figures, 1000u);
    EXPECT_GT(stale, 50u);
}

}  // namespace
}  // namespace tav::trading
