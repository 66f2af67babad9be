// Quiet ticks: a tick replay that lets quiet ticks skip their trade work,
// and works the last tick of each playback slice when it skipped it, against
// the same replay with every tick worked. Seeded random histories with moving
// spreads, buys and sells under three spread modes, pending orders of every
// kind, margin calls and stop-outs, rollovers, three account conversions and,
// in some, a full listener that keeps the lowest and highest equity it hears: every
// exit, trigger, stop-out, notice and listener extreme must come at the same
// tick and price, and every slice must end on the same book.
#include <gtest/gtest.h>

#include "TradingWorkspaceFixtures.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <sstream>

#include "core/NumberText.hpp"
#include "storage/Tick.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::trading_ui {
namespace {

using testing::WorkspaceRig;

//! How the instrument's money (US dollars) reaches the account.
enum class QuietConversion { NONE, BY_PRICE, BY_TIME };

//! Keeps the lowest and highest equity of the valuations it hears, as the
//! challenge's gate does, and declares the range between them quiet.
struct ExtremesListener {
    const trading::AccountManager* account = nullptr;
    std::optional<double> lowest;
    std::optional<double> highest;
    int extremes = 0;
    void hear(const trading::TradeLifecycleEvent& event) {
        if (!event.is(trading::LifecycleEventType::FLOATING_PNL)) return;
        const double equity = account->equity();
        if (!lowest || equity < *lowest) {
            lowest = equity;
            ++extremes;
        }
        if (!highest || equity > *highest) {
            highest = equity;
            ++extremes;
        }
    }
    [[nodiscard]] std::optional<trading::QuietEquityRange> range() const {
        if (!lowest || !highest) return std::nullopt;
        return trading::QuietEquityRange{*lowest, *highest};
    }
};

//! One replay, driven as the tick shell drives the workspace's hooks: each
//! tick is tested for quiet first (when `quiet` is on) and skips its work
//! when it is, and each playback slice ends its run of quiet ticks.
struct QuietReplay {
    WorkspaceRig rig;
    replay::TickReplayTradingHooks hooks;
    ExtremesListener listener;
    trading::TradeLifecycleListenerHandle handle;
    bool quiet = false;
    std::size_t quiet_ticks = 0;

    QuietReplay(bool quiet_ticks_on, QuietConversion conversion, bool swaps, bool listening, double balance = 2500.0)
        : quiet(quiet_ticks_on) {
        TradingWorkspace& ws = *rig.workspace;
        // A small account, so that margin calls and stop-outs come.
        ws.reset_simulation(balance, conversion == QuietConversion::NONE       ? "usd"
                                    : conversion == QuietConversion::BY_PRICE ? "eur"
                                                                              : "gbp");
        hooks = ws.tick_replay_hooks();
        listener.account = &ws.account_manager();
        handle = trading::make_lifecycle_listener([this](const trading::TradeLifecycleEvent& e) { listener.hear(e); });
        if (listening) ws.current_trade_adapter().add_listener(handle, [this] { return listener.range(); });
        if (conversion != QuietConversion::NONE) {
            ws.current_trade_adapter().set_currency_conversion_resolver(
                [conversion](const std::string& source, const std::string& target, core::UtcTime at,
                             const instruments::Instrument&, double market_price) {
                    // Dollars into euros at the traded price, or into pounds at a rate that drifts with time.
                    const double seconds = static_cast<double>(at.time_since_epoch().count()) / 1e6;
                    const double rate = conversion == QuietConversion::BY_PRICE
                                            ? 1.0 / market_price
                                            : 0.78 + 0.02 * std::sin(seconds / 7200.0);
                    return instruments::CurrencyConversionResult(source, target,
                                                                 core::Decimal(core::shortest_repr(rate)), "RATE",
                                                                 "direct", core::UtcTimeNs(at));
                });
        }
        if (swaps) {
            trading::SwapConfig config;
            config.enabled = true;
            config.long_swap = -4.5;
            config.short_swap = 1.25;
            ws.engines().swap->configure(config);
        }
        // Closer levels than the defaults, so that the random walk reaches them.
        ws.engines().stop_out->configure(core::Json(120.0), core::Json(80.0));
    }

    void show(const storage::Tick& tick) {
        rig.view.tick_mode = true;
        rig.view.tick = ReplayTickQuote{std::chrono::floor<core::Microseconds>(tick.timestamp()), tick.bid(),
                                        tick.ask(), tick.mid(), std::nullopt};
    }
    void step(const storage::Tick& tick) {
        show(tick);
        if (quiet && hooks.tick_is_quiet(tick)) {
            ++quiet_ticks;
            return;
        }
        testing::work_tick(hooks, tick);
    }
    void end_slice() { hooks.quiet_run_ended(); }
};

//! What every tick must leave alike: money booked, positions and orders,
//! every exit with its reason, time and price, every notice, the latch and
//! the listener's extremes. Exits and notices from `seen` on: those before
//! have been compared already.
struct QuietSeen {
    std::size_t exits = 0;
    std::size_t notices = 0;
};

//! The money booked, how many positions and orders remain, and every exit,
//! notice, latch and listener extreme since `seen`: a book of a thousand
//! positions is compared tick by tick on these alone.
std::string event_facts(QuietReplay& replay, const QuietSeen& seen) {
    TradingWorkspace& ws = *replay.rig.workspace;
    std::ostringstream out;
    out << "balance " << core::shortest_repr(ws.account_manager().balance()) << " closed "
        << core::shortest_repr(ws.account_manager().closed_pnl()) << " open "
        << ws.position_manager().open_position_count() << " pending " << ws.pending_order_manager().pending().size()
        << "\n";
    const auto& records = ws.history()->records();
    out << "exits " << records.size() << "\n";
    for (std::size_t i = seen.exits; i < records.size(); ++i) {
        const auto& record = records[i];
        out << "exit " << record.order_number() << " " << record.close_reason << " " << record.exit_time << " "
            << core::shortest_repr(record.exit_price) << " " << core::shortest_repr(record.profit_loss) << "\n";
    }
    const auto& messages = replay.rig.services.messages;
    out << "notices " << messages.size() << "\n";
    for (std::size_t i = seen.notices; i < messages.size(); ++i) out << "notice " << messages[i].first << "\n";
    out << "warnings " << replay.rig.prompts.warnings.size() << " latch "
        << ws.engines().stop_out->margin_call_active() << "\n";
    out << "listener " << (replay.listener.lowest ? core::shortest_repr(*replay.listener.lowest) : "-") << " "
        << (replay.listener.highest ? core::shortest_repr(*replay.listener.highest) : "-") << " "
        << replay.listener.extremes << "\n";
    return out.str();
}

std::string booked_facts(QuietReplay& replay, const QuietSeen& seen) {
    TradingWorkspace& ws = *replay.rig.workspace;
    std::ostringstream out;
    out << event_facts(replay, seen);
    for (const auto& trade : ws.position_manager().open_positions_view()) {
        out << "open " << trade->visible_trade_id << " " << trade->direction << " swap "
            << core::shortest_repr(trade->accumulated_swap) << "\n";
    }
    for (const auto& order : ws.pending_order_manager().pending()) out << "pending " << order->trade_id << "\n";
    return out.str();
}

//! What a slice's end must leave alike besides: the valuation of every
//! position and of the account.
std::string valued_facts(QuietReplay& replay, const QuietSeen& seen) {
    TradingWorkspace& ws = *replay.rig.workspace;
    std::ostringstream out;
    out << booked_facts(replay, seen) << "equity " << core::shortest_repr(ws.account_manager().equity())
        << " floating " << core::shortest_repr(ws.account_manager().floating_pnl()) << "\n";
    for (const auto& trade : ws.position_manager().open_positions_view()) {
        out << "valued " << trade->visible_trade_id << " " << core::shortest_repr(trade->profit) << " "
            << core::shortest_repr(trade->net_profit) << "\n";
    }
    return out.str();
}

//! Once both replays agree, their exits and notices so far need no second look.
void catch_up(QuietSeen& seen, QuietReplay& replay) {
    seen.exits = replay.rig.workspace->history()->records().size();
    seen.notices = replay.rig.services.messages.size();
}

//! The account of the thousand-position book: enough for its margin, near
//! enough to the margin call that the walk brings stop-outs.
constexpr double THOUSAND_BALANCE = 100000.0;

struct QuietScenario {
    QuietConversion conversion;
    bool swaps;
    bool listening;
    unsigned seed;
};

//! What a scenario's history held, for the suite to show it met every kind of event.
struct QuietTally {
    std::size_t level_exits = 0;
    std::size_t stop_outs = 0;
    std::size_t margin_calls = 0;
    std::size_t triggers = 0;
    std::size_t swaps = 0;
};

void run_scenario(const QuietScenario& scenario, QuietTally& tally) {
    QuietReplay full(false, scenario.conversion, scenario.swaps, scenario.listening);
    QuietReplay quiet(true, scenario.conversion, scenario.swaps, scenario.listening);
    std::mt19937_64 random(scenario.seed);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };

    const std::vector<std::optional<trading::SpreadConfig>> modes = {
        std::nullopt, trading::SpreadConfig{"Fixed", core::Json(1.5), "EURUSD"},
        trading::SpreadConfig{"Zero", core::Json(0), "EURUSD"}};
    const std::array<trading::PendingOrderType, 4> order_types = {
        trading::PendingOrderType::BUY_LIMIT, trading::PendingOrderType::BUY_STOP,
        trading::PendingOrderType::SELL_LIMIT, trading::PendingOrderType::SELL_STOP};

    core::UtcTimeNs time{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2} + std::chrono::hours{20}};
    double mid = 1.1000;
    double drift = 0.0;
    int slice_left = 0;
    int opened = 0;
    std::size_t events = 0;
    std::optional<storage::Tick> current;
    QuietSeen seen;
    constexpr int TICKS = 2500;
    for (int i = 0; i < TICKS; ++i) {
        if (slice_left == 0) {
            // Between slices the trader acts: a new position or order now and then.
            if (current) {
                full.end_slice();
                quiet.end_slice();
                ASSERT_EQ(valued_facts(quiet, seen), valued_facts(full, seen)) << "at the end of the slice before tick " << i;
                catch_up(seen, full);
                if (full.rig.workspace->position_manager().open_position_count() < 6 && chance(0.6)) {
                    const std::optional<trading::SpreadConfig> mode = modes[random() % modes.size()];
                    const bool buy = chance(0.5);
                    const double lots = uniform(0.1, 1.2);
                    const double quote = buy ? current->ask() : current->bid();
                    const double sign = buy ? 1.0 : -1.0;
                    const std::optional<double> stop =
                        chance(0.7) ? std::optional(quote - sign * uniform(0.0003, 0.0040)) : std::nullopt;
                    const std::optional<double> target =
                        chance(0.7) ? std::optional(quote + sign * uniform(0.0003, 0.0040)) : std::nullopt;
                    ++opened;
                    for (QuietReplay* replay : {&full, &quiet}) {
                        replay->rig.workspace->engines().spread->set_config(mode);
                        trading::MarketTradeOptions options;
                        options.lot_size = lots;
                        options.stop_loss = stop;
                        options.take_profit = target;
                        options.uuid = "position-" + std::to_string(opened);
                        options.visible_trade_id = std::to_string(20000 + opened);
                        (void)replay->rig.workspace->current_trade_adapter().open_market_trade(buy ? "BUY" : "SELL",
                                                                                            options);
                    }
                }
                if (chance(0.3)) {
                    const trading::PendingOrderType type = order_types[random() % order_types.size()];
                    const bool above = type == trading::PendingOrderType::BUY_STOP ||
                                       type == trading::PendingOrderType::SELL_LIMIT;
                    const double entry = current->mid() + (above ? 1.0 : -1.0) * uniform(0.0003, 0.0040);
                    const double lots = uniform(0.1, 1.5);
                    ++opened;
                    for (QuietReplay* replay : {&full, &quiet}) {
                        const std::string id = "order-" + std::to_string(opened);
                        replay->rig.workspace->pending_order_manager().add(trading::PendingOrder::create(
                            type, entry, lots, testing::minute(0), std::nullopt, std::nullopt, std::nullopt, id, id,
                            std::to_string(20000 + opened)));
                    }
                }
                ASSERT_EQ(booked_facts(quiet, seen), booked_facts(full, seen)) << "after the trader's actions before tick " << i;
                catch_up(seen, full);
            }
            slice_left = 1 + static_cast<int>(random() % 120);
        }
        --slice_left;
        // A walk with spells of drift, a spread that moves, seconds to minutes apart.
        if (chance(0.01)) drift = uniform(-0.00004, 0.00004);
        mid += drift + uniform(-0.00012, 0.00012);
        const double spread = uniform(0.00002, 0.00030);
        time += std::chrono::milliseconds{static_cast<std::int64_t>(uniform(50.0, 240000.0))};
        const double bid = std::round((mid - spread / 2.0) * 1e5) / 1e5;
        const double ask = std::round((mid + spread / 2.0) * 1e5) / 1e5;
        current.emplace(time, bid, ask, (bid + ask) / 2.0);

        const std::size_t exits_before = full.rig.workspace->history()->records().size();
        const std::size_t notices_before = full.rig.services.messages.size();
        full.step(*current);
        quiet.step(*current);
        ASSERT_EQ(booked_facts(quiet, seen), booked_facts(full, seen))
            << "tick " << i << " at bid " << bid << " ask " << ask;
        events += full.rig.workspace->history()->records().size() != exits_before ||
                          full.rig.services.messages.size() != notices_before
                      ? 1
                      : 0;
        catch_up(seen, full);
    }
    full.end_slice();
    quiet.end_slice();
    ASSERT_EQ(valued_facts(quiet, seen), valued_facts(full, seen)) << "at the end";

    // Most ticks were quiet; the history's events are tallied for the suite.
    TradingWorkspace& ws = *full.rig.workspace;
    for (const auto& record : ws.history()->records()) {
        tally.level_exits += record.close_reason == "STOP_LOSS" || record.close_reason == "TAKE_PROFIT" ? 1 : 0;
        tally.stop_outs += record.close_reason == "STOP_OUT" ? 1 : 0;
    }
    tally.margin_calls += full.rig.services.count_prefix("⚠ Margin Call");
    tally.swaps += full.rig.services.count_prefix("Swap Applied");
    for (const auto& order : ws.pending_order_manager().all_orders()) {
        tally.triggers += order->state == trading::PendingOrderState::TRIGGERED ? 1 : 0;
    }
    EXPECT_GT(quiet.quiet_ticks, static_cast<std::size_t>(TICKS / 2)) << events << " ticks changed the book";
}

TEST(TradingWorkspaceQuietTicks, EveryTickAndEverySliceEndAsWhenEveryTickIsWorked) {
    const QuietScenario scenarios[] = {
        {QuietConversion::NONE, false, true, 1},     {QuietConversion::NONE, true, false, 2},
        {QuietConversion::NONE, false, false, 3},    {QuietConversion::BY_PRICE, false, true, 4},
        {QuietConversion::BY_PRICE, true, false, 5}, {QuietConversion::BY_TIME, false, false, 6},
        {QuietConversion::BY_TIME, true, true, 7},   {QuietConversion::NONE, true, true, 8},
    };
    QuietTally tally;
    for (const QuietScenario& scenario : scenarios) {
        SCOPED_TRACE(::testing::Message() << "seed " << scenario.seed);
        run_scenario(scenario, tally);
        if (HasFatalFailure()) return;
    }
    // The histories held every event the band must stand clear of.
    EXPECT_GT(tally.level_exits, 20U);
    EXPECT_GT(tally.stop_outs, 0U);
    EXPECT_GT(tally.margin_calls, 0U);
    EXPECT_GT(tally.triggers, 10U);
    EXPECT_GT(tally.swaps, 0U);
}


// A thousand positions, two buys to each sell, with stops and targets a
// point or more apart, a few within reach and the rest far out, and forty
// pending orders of every kind: the band stands on the nearest level on
// each side. A walk that
// drifts down through the levels closes positions by them and by stop-outs
// and fills orders, and each comes at the same tick and price as when every
// tick is worked; each slice ends on the same valuation of every position.
TEST(TradingWorkspaceQuietTicks, AThousandPositionsCloseAtTheSameTicksAsWhenEveryTickIsWorked) {
    constexpr int POSITIONS = 1000;
    constexpr int ORDERS = 40;
    constexpr int TICKS = 200;
    QuietReplay full(false, QuietConversion::NONE, false, false, THOUSAND_BALANCE);
    QuietReplay quiet(true, QuietConversion::NONE, false, false, THOUSAND_BALANCE);
    std::mt19937_64 random(11);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const std::array<trading::PendingOrderType, 4> order_types = {
        trading::PendingOrderType::BUY_LIMIT, trading::PendingOrderType::BUY_STOP,
        trading::PendingOrderType::SELL_LIMIT, trading::PendingOrderType::SELL_STOP};

    core::UtcTimeNs time{std::chrono::sys_days{std::chrono::year{2024} / 1 / 3} + std::chrono::hours{9}};
    double mid = 1.1000;
    const auto next_tick = [&](double drift) {
        mid += drift + uniform(-0.00008, 0.00008);
        time += std::chrono::milliseconds{static_cast<std::int64_t>(uniform(100.0, 5000.0))};
        const double bid = std::round((mid - 0.00005) * 1e5) / 1e5;
        const double ask = std::round((mid + 0.00005) * 1e5) / 1e5;
        return storage::Tick(time, bid, ask, (bid + ask) / 2.0);
    };
    storage::Tick current = next_tick(0.0);
    full.step(current);
    quiet.step(current);
    // The trader acts between slices.
    full.end_slice();
    quiet.end_slice();
    for (int i = 0; i < POSITIONS; ++i) {
        const bool buy = i % 3 != 0;
        const double quote = buy ? current.ask() : current.bid();
        const double sign = buy ? 1.0 : -1.0;
        // One in twenty-five within the walk's reach, the rest far out, each a
        // point or more from its neighbours.
        const bool near = i % 25 == 0;
        const double stop_distance = near ? 0.0004 + static_cast<double>(i / 25) * 0.00003
                                          : 0.0300 + static_cast<double>(i) * 0.00001;
        const double target_distance = near ? 0.0006 + static_cast<double>((i / 25 * 7) % 40) * 0.00003
                                            : 0.0200 + static_cast<double>(i) * 0.00001;
        for (QuietReplay* replay : {&full, &quiet}) {
            trading::MarketTradeOptions options;
            options.lot_size = 0.01;
            if (i % 10 != 9) options.stop_loss = quote - sign * stop_distance;
            if (i % 10 != 8) options.take_profit = quote + sign * target_distance;
            options.uuid = "position-" + std::to_string(i);
            options.visible_trade_id = std::to_string(40000 + i);
            (void)replay->rig.workspace->current_trade_adapter().open_market_trade(buy ? "BUY" : "SELL", options);
        }
    }
    for (int i = 0; i < ORDERS; ++i) {
        const trading::PendingOrderType type = order_types[static_cast<std::size_t>(i) % order_types.size()];
        const bool above =
            type == trading::PendingOrderType::BUY_STOP || type == trading::PendingOrderType::SELL_LIMIT;
        const double entry = current.mid() + (above ? 1.0 : -1.0) * (0.0003 + static_cast<double>(i % 10) * 0.0002);
        for (QuietReplay* replay : {&full, &quiet}) {
            const std::string id = "order-" + std::to_string(i);
            replay->rig.workspace->pending_order_manager().add(trading::PendingOrder::create(
                type, entry, 0.01, testing::minute(0), std::nullopt, std::nullopt, std::nullopt, id, id,
                std::to_string(50000 + i)));
        }
    }
    ASSERT_EQ(full.rig.workspace->position_manager().open_position_count(), static_cast<std::size_t>(POSITIONS));
    // Margin-call and stop-out levels a little under the margin level the
    // book starts at, so that the walk brings both.
    const trading::MarginSnapshot start = full.rig.workspace->current_margin_snapshot(std::nullopt);
    for (QuietReplay* replay : {&full, &quiet}) {
        replay->rig.workspace->engines().stop_out->configure(core::Json(start.margin_level - 2.0),
                                                             core::Json(start.margin_level - 5.0));
    }
    QuietSeen seen;
    ASSERT_EQ(valued_facts(quiet, seen), valued_facts(full, seen)) << "after the book was filled";
    catch_up(seen, full);

    int slice_left = 0;
    for (int i = 0; i < TICKS; ++i) {
        if (slice_left == 0) {
            full.end_slice();
            quiet.end_slice();
            ASSERT_EQ(valued_facts(quiet, seen), valued_facts(full, seen)) << "at the end of the slice before tick " << i;
            catch_up(seen, full);
            slice_left = 1 + static_cast<int>(random() % 80);
        }
        --slice_left;
        current = next_tick(-0.00005);
        full.step(current);
        quiet.step(current);
        ASSERT_EQ(event_facts(quiet, seen), event_facts(full, seen))
            << "tick " << i << " at bid " << current.bid() << " ask " << current.ask();
        catch_up(seen, full);
    }
    full.end_slice();
    quiet.end_slice();
    ASSERT_EQ(valued_facts(quiet, seen), valued_facts(full, seen)) << "at the end";

    TradingWorkspace& ws = *full.rig.workspace;
    std::size_t level_exits = 0;
    std::size_t stop_outs = 0;
    for (const auto& record : ws.history()->records()) {
        level_exits += record.close_reason == "STOP_LOSS" || record.close_reason == "TAKE_PROFIT" ? 1 : 0;
        stop_outs += record.close_reason == "STOP_OUT" ? 1 : 0;
    }
    std::size_t triggers = 0;
    for (const auto& order : ws.pending_order_manager().all_orders()) {
        triggers += order->state == trading::PendingOrderState::TRIGGERED ? 1 : 0;
    }
    EXPECT_GT(level_exits, 10U);
    EXPECT_GT(stop_outs, 0U);
    EXPECT_GT(triggers, 5U);
    EXPECT_GT(quiet.quiet_ticks, static_cast<std::size_t>(TICKS / 2));
}

}  // namespace
}  // namespace tav::trading_ui
