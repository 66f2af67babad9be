// The per-unit trade work over a scripted price path: pending triggers and
// their same-unit exit check, level exits with history and journal, the
// margin call and the stop-out notices, and idle units that do no work.
#include <gtest/gtest.h>

#include "TradingWorkspaceFixtures.hpp"
#include "trading/orders/PendingOrder.hpp"

#include <algorithm>
#include <any>
#include <chrono>

#include "core/NumberText.hpp"
#include "storage/Tick.hpp"

namespace tav::trading_ui {
namespace {

using testing::WorkspaceRig;

TEST(TradingWorkspaceStep, BuyStopTriggersAndIsExitCheckedInTheSameUnit) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1004, 1.0998, 1.1002);
    ws.pending_order_manager().add(trading::PendingOrder::create(trading::PendingOrderType::BUY_STOP, 1.1010, 1.0,
                                                                 testing::minute(0), 1.1000, std::nullopt,
                                                                 std::nullopt, "order-1", "order-1", "7"));

    const auto quiet = rig.reveal(1.1002, 1.1006, 1.1001, 1.1004);  // below the stop entry
    EXPECT_FALSE(quiet.trade_event());
    EXPECT_EQ(ws.position_manager().open_position_count(), 0U);

    // This minute fills the stop (close 1.1012 above 1.1010) and its range
    // reaches the order's stop loss: the new position is exit-checked in the
    // unit that opened it.
    const auto unit = rig.reveal(1.1004, 1.1013, 1.0995, 1.1012);
    EXPECT_TRUE(unit.pending_results);
    EXPECT_TRUE(unit.closed);
    EXPECT_TRUE(unit.trade_event());
    EXPECT_EQ(ws.position_manager().open_position_count(), 0U);
    ASSERT_EQ(ws.history()->records().size(), 1U);
    EXPECT_EQ(ws.history()->records()[0].close_reason, "STOP_LOSS");
    EXPECT_EQ(ws.history()->records()[0].order_number(), "7");
    EXPECT_FALSE(ws.replay_has_pending_orders());
}

TEST(TradingWorkspaceStep, TriggeredOrderBecomesTheActiveTrade) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1004, 1.0998, 1.1002);
    ws.pending_order_manager().add(trading::PendingOrder::create(trading::PendingOrderType::BUY_STOP, 1.1010, 1.0,
                                                                 testing::minute(0), 1.1000));
    const auto unit = rig.reveal(1.1004, 1.1013, 1.1003, 1.1012);
    EXPECT_TRUE(unit.pending_results);
    EXPECT_FALSE(unit.closed);
    ASSERT_EQ(ws.position_manager().open_position_count(), 1U);
    const auto trade = ws.position_manager().get_open_position();
    EXPECT_EQ(ws.active_trade_id(), std::optional(trade->trade_id));
    EXPECT_EQ(rig.terminal.active, std::optional(trade->trade_id));
    EXPECT_EQ(rig.chart.overlay_count, 1U);
}

TEST(TradingWorkspaceStep, StopLossExitRecordsHistoryJournalAndNotice) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto trade = rig.open_buy(1.0, 1.0990, 1.1030);
    ASSERT_TRUE(trade);
    ws.set_active_trade(trade->trade_id);
    ws.show_trade_live_in_panel(trade->trade_id);

    EXPECT_FALSE(rig.reveal(1.1000, 1.1005, 1.0995, 1.1001).trade_event());
    const int full_before = rig.terminal.full_refreshes;
    const auto unit = rig.reveal(1.1001, 1.1002, 1.0985, 1.0988);
    EXPECT_TRUE(unit.closed);
    EXPECT_TRUE(unit.trade_event());

    ASSERT_EQ(ws.history()->records().size(), 1U);
    const auto& record = ws.history()->records()[0];
    EXPECT_EQ(record.close_reason, "STOP_LOSS");
    EXPECT_DOUBLE_EQ(record.exit_price, 1.0990);
    EXPECT_TRUE(ws.session_trade_ids().contains(record.trade_id));
    EXPECT_TRUE(rig.journal.find(record.trade_id)) << "a journal entry is created for the closed trade";
    EXPECT_EQ(rig.services.count("Position closed by SL/TP"), 1U);
    EXPECT_GT(rig.terminal.full_refreshes, full_before);
    EXPECT_EQ(rig.terminal.last_history_size, 1U);
    EXPECT_GE(rig.terminal.last_projection_size, 1U) << "the terminal gets the universal history rows";
    // The closed trade leaves no active trade and the panel is back on the draft.
    EXPECT_FALSE(ws.active_trade_id());
    EXPECT_EQ(ws.trading_panel_mode(), "DRAFT");
    ASSERT_FALSE(ws.journal_messages().empty());
    EXPECT_EQ(ws.journal_messages().back(), "00:02:00 BUY closed by STOP_LOSS at 1.09900");
}

TEST(TradingWorkspaceStep, DeferredExitOnlyMarksTheUiAndMovesTheActiveTrade) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto first = rig.open_buy(1.0, 1.0990);
    const auto second = rig.open_buy(1.0);
    ws.set_active_trade(first->trade_id);
    const int full_before = rig.terminal.full_refreshes;

    rig.view.candle = core::CandleRow{testing::minute(5), 1.1000, 1.1001, 1.0985, 1.0988, std::nullopt};
    const auto unit = ws.run_candle_unit(ws.current_replay_market_snapshot(), true);
    EXPECT_TRUE(unit.closed);
    EXPECT_TRUE(ws.candle_replay_deferred_trade_ui_dirty());
    EXPECT_EQ(ws.active_trade_id(), std::optional(second->trade_id));
    EXPECT_EQ(rig.terminal.full_refreshes, full_before) << "no full refresh while publication is deferred";

    ws.publish_candle_trade_ui();
    EXPECT_FALSE(ws.candle_replay_deferred_trade_ui_dirty());
    EXPECT_EQ(rig.terminal.active, std::optional(second->trade_id));
}

TEST(TradingWorkspaceStep, TwoPositionStopOutGivesOneNoticeAndOneModal) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1000, 1.1000, 1.1000);
    ASSERT_TRUE(rig.open_buy(4.0));
    ASSERT_TRUE(rig.open_buy(4.0));

    // 20 pips down: margin level below 100 %, above 50 %: one margin call.
    rig.reveal(1.0980, 1.0980, 1.0980, 1.0980);
    rig.reveal(1.0978, 1.0978, 1.0978, 1.0978);
    EXPECT_EQ(rig.services.count_prefix("⚠ Margin Call | Margin Level: "), 1U) << "latched: shown once";
    EXPECT_EQ(ws.position_manager().open_position_count(), 2U);

    // 100 pips down: both positions go, the worst first.
    const auto unit = rig.reveal(1.0900, 1.0900, 1.0900, 1.0900);
    EXPECT_FALSE(unit.trade_event()) << "a stop-out alone is not a trade event";
    EXPECT_EQ(ws.position_manager().open_position_count(), 0U);
    EXPECT_EQ(rig.services.count_prefix(
                  "Stop Out | Stop Out closed 2 trades to protect the account. | Current Margin Level: "),
              1U);
    ASSERT_EQ(rig.prompts.warnings.size(), 1U);
    EXPECT_EQ(rig.prompts.warnings[0].first, "Stop Out");
    ASSERT_EQ(ws.history()->records().size(), 2U);
    for (const auto& record : ws.history()->records()) EXPECT_EQ(record.close_reason, "STOP_OUT");

    // Flat again: the unit clears the latch and does no work.
    const auto idle = rig.reveal(1.0900, 1.0900, 1.0900, 1.0900);
    EXPECT_FALSE(idle.worked);
    EXPECT_FALSE(ws.engines().stop_out->margin_call_active());
}

TEST(TradingWorkspaceStep, IdleTickUnitDoesNoTradeWork) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.view.tick_mode = true;
    rig.view.tick = ReplayTickQuote{testing::minute(1), 1.1000, 1.1002, 1.1001, std::nullopt};
    const auto allocations = ws.current_trade_adapter().replay_context_allocations();
    const auto unit = ws.run_tick_unit(ws.current_replay_market_snapshot());
    EXPECT_FALSE(unit.worked);
    EXPECT_EQ(ws.current_trade_adapter().replay_context_allocations(), allocations);

    // The tick hooks reach the same work.
    auto hooks = ws.tick_replay_hooks();
    EXPECT_FALSE(hooks.has_pending_orders());
    EXPECT_FALSE(hooks.requires_account_evaluation());
}

// What one tick left behind, as the user and the saved history see it.
struct TickFacts {
    double balance = 0.0;
    double equity = 0.0;
    double floating = 0.0;
    std::size_t open = 0;
    bool pending = false;
    std::vector<std::string> exits;  // reason, time and price of each closed trade
    std::size_t margin_calls = 0;
    std::size_t stop_outs = 0;
    bool operator==(const TickFacts&) const = default;
};

// A tick replay over two identical workspaces through the tick shell's hooks,
// in the order the shell calls them. The second forgets the adapter's kept
// step context and the margin engine's kept used margin before every tick,
// so it builds both afresh: every tick must leave both workspaces alike.
TEST(TradingWorkspaceStep, TickReplayWithKeptContextAndMarginEqualsOneThatBuildsThemEveryTick) {
    WorkspaceRig kept;
    WorkspaceRig fresh;
    const auto set_tick = [](WorkspaceRig& rig, int second, double bid) {
        rig.view.tick_mode = true;
        rig.view.tick = ReplayTickQuote{testing::minute(0) + std::chrono::seconds{second}, bid, bid + 0.0002,
                                        bid + 0.0001, std::nullopt};
    };
    for (WorkspaceRig* rig : {&kept, &fresh}) {
        set_tick(*rig, 0, 1.1000);
        auto& ws = *rig->workspace;
        ASSERT_TRUE(rig->open_buy(1.0, std::nullopt, 1.1010));  // its target is reached on the way up
        ASSERT_TRUE(rig->open_buy(4.0));
        // Fills on the way up and adds the margin the stop-out later sees.
        ws.pending_order_manager().add(trading::PendingOrder::create(trading::PendingOrderType::BUY_STOP, 1.1006, 2.0,
                                                                     testing::minute(0), 1.1002, std::nullopt,
                                                                     std::nullopt, "order-1", "order-1", "7"));
        // Never reached: stays pending throughout.
        ws.pending_order_manager().add(trading::PendingOrder::create(trading::PendingOrderType::SELL_LIMIT, 1.1100,
                                                                     1.0, testing::minute(0), 1.1000, std::nullopt,
                                                                     std::nullopt, "order-2", "order-2", "8"));
    }
    std::vector<double> bids;
    for (int i = 0; i <= 12; ++i) bids.push_back(1.1000 + 0.0001 * i);
    for (int i = 0; i < 3; ++i) bids.push_back(1.1012);  // nothing moves
    for (int i = 1; i <= 80; ++i) bids.push_back(1.1012 - 0.0004 * i);

    const auto facts = [](WorkspaceRig& rig) {
        auto& ws = *rig.workspace;
        TickFacts f;
        f.balance = ws.account_manager().balance();
        f.equity = ws.account_manager().equity();
        f.floating = ws.account_manager().floating_pnl();
        f.open = ws.position_manager().open_position_count();
        f.pending = ws.replay_has_pending_orders();
        for (const auto& record : ws.history()->records()) {
            f.exits.push_back(record.close_reason + " " + record.exit_time + " " + core::shortest_repr(record.exit_price));
        }
        f.margin_calls = rig.services.count_prefix("⚠ Margin Call");
        f.stop_outs = rig.services.count_prefix("Stop Out |");
        return f;
    };

    auto kept_hooks = kept.workspace->tick_replay_hooks();
    auto fresh_hooks = fresh.workspace->tick_replay_hooks();
    const auto builds_before = kept.workspace->current_trade_adapter().replay_context_allocations();
    std::size_t most_open = 0;
    for (std::size_t i = 0; i < bids.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i));
        const int second = static_cast<int>(i) + 1;
        const storage::Tick tick(core::UtcTimeNs(testing::minute(0) + std::chrono::seconds{second}), bids[i],
                                 bids[i] + 0.0002, bids[i] + 0.0001);
        set_tick(kept, second, bids[i]);
        set_tick(fresh, second, bids[i]);
        fresh.workspace->current_trade_adapter().forget_replay_context();
        fresh.workspace->engines().margin->forget_kept_used_margin();
        testing::work_tick(kept_hooks, tick);
        testing::work_tick(fresh_hooks, tick);
        ASSERT_EQ(facts(kept), facts(fresh));
        most_open = std::max(most_open, kept.workspace->position_manager().open_position_count());
    }
    // The path holds what the kept figures must follow: the fill, the
    // target, the margin call and a stop-out, with the sell limit left.
    const TickFacts end = facts(kept);
    EXPECT_EQ(most_open, 3u) << "the buy stop filled beside the two positions";
    EXPECT_FALSE(end.exits.empty());
    EXPECT_EQ(end.exits.front().rfind("TAKE_PROFIT", 0), 0u) << end.exits.front();
    EXPECT_GE(end.margin_calls, 1u);
    EXPECT_GE(end.stop_outs, 1u);
    EXPECT_TRUE(end.pending);
    EXPECT_LT(kept.workspace->current_trade_adapter().replay_context_allocations() - builds_before, bids.size())
        << "the kept context is renewed, not built, on quiet ticks";
}

TEST(TradingWorkspaceStep, ABatchOfTicksIsProvenSafeOnlyWhenNoLevelOrMarginThresholdIsReached) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.view.tick_mode = true;
    rig.view.tick = ReplayTickQuote{testing::minute(1), 1.1000, 1.1002, 1.1001, std::nullopt};
    const auto trade = rig.open_buy(1.0, 1.0990, 1.1030);
    ASSERT_TRUE(trade);
    const auto batch = [](double low_bid) {
        return std::vector<replay::RawTickRecord>{{0, 1.1001, 1.1003, 1.0}, {1, low_bid, low_bid + 0.0002, 1.0}};
    };
    auto hooks = ws.tick_replay_hooks();
    ASSERT_TRUE(hooks.safe_tick_batch_final_floating_pnl);
    const auto quiet = batch(1.0995);
    const auto pnl = hooks.safe_tick_batch_final_floating_pnl(quiet);
    ASSERT_TRUE(pnl.has_value()) << "the prices stay clear of the stop and the target";
    EXPECT_NEAR(*pnl, (1.0995 - trade->entry_price) * 100000.0, 1e-6);
    const auto stopped = batch(1.0989);
    EXPECT_FALSE(hooks.safe_tick_batch_final_floating_pnl(stopped)) << "a tick of the batch reaches the stop";
    ws.engines().stop_out->configure(core::Json(100000.0), core::Json(50.0));
    EXPECT_FALSE(hooks.safe_tick_batch_final_floating_pnl(quiet)) << "the margin-call level is within reach";
}

TEST(TradingWorkspaceStep, CandleHooksCarryTheContextAndTellTheStepAboutDeferredWork) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    ASSERT_TRUE(rig.open_buy(1.0, 1.0990));
    int marks = 0;
    auto hooks = ws.candle_replay_hooks([&marks] { ++marks; });
    EXPECT_TRUE(hooks.has_open_positions());
    EXPECT_TRUE(hooks.requires_account_evaluation());
    EXPECT_FALSE(hooks.has_pending_orders());

    const replay::CandleReplayMarketSnapshot quiet{testing::minute(7), 1.1000, 1.1003, 1.0995, 1.1001, std::nullopt};
    auto context = hooks.prepare_trade_replay_step(quiet);
    EXPECT_FALSE(hooks.evaluate_open_trade_exit(context, true));
    hooks.refresh_trade_market_state(context);
    EXPECT_NEAR(ws.account_manager().floating_pnl(), 10.0, 1e-6) << "valued at the revealed minute's close";

    const replay::CandleReplayMarketSnapshot stop{testing::minute(8), 1.1001, 1.1001, 1.0980, 1.0985, std::nullopt};
    context = hooks.prepare_trade_replay_step(stop);
    EXPECT_TRUE(hooks.evaluate_open_trade_exit(context, true));
    EXPECT_EQ(marks, 1);
    EXPECT_TRUE(ws.candle_replay_deferred_trade_ui_dirty());
    hooks.reactivate_active_trade();
    EXPECT_FALSE(ws.candle_replay_deferred_trade_ui_dirty());
    ASSERT_EQ(ws.history()->records().size(), 1U);
    EXPECT_EQ(ws.history()->records()[0].exit_time.substr(0, 16), "2024-01-02T00:08") << "stamped with the minute";
}

TEST(TradingWorkspaceStep, MissingEnginesTakeTheirDefaults) {
    testing::FakeReplayView view;
    view.candle = core::CandleRow{testing::minute(0), 1.1, 1.1, 1.1, 1.1, std::nullopt};
    TradingWorkspacePorts ports;
    ports.replay_view = &view;
    TradingWorkspace ws(ports, TradingWorkspaceEngines{}, nullptr);
    ASSERT_TRUE(ws.engines().spread && ws.engines().stop_out && ws.engines().margin);
    ws.pending_order_manager().add(
        trading::PendingOrder::create(trading::PendingOrderType::BUY_LIMIT, 1.2, 0.1, testing::minute(0)));
    const auto unit = ws.run_candle_unit(ws.current_replay_market_snapshot(), false);
    EXPECT_TRUE(unit.pending_results) << "headless, without window, terminal or history";
    EXPECT_EQ(ws.position_manager().open_position_count(), 1U);
}

TEST(TradingWorkspaceStep, WorkspacesOneAfterTheOtherShareOneAdapterAndEachStartsClean) {
    // The application's adapter, over the book it holds while no simulation runs.
    trading::AccountManager idle_account;
    trading::PositionManager idle_book(idle_account);
    auto adapter = std::make_shared<trading::TradeEngineAdapter>(idle_book, idle_account);

    testing::FakeReplayView first_view;
    first_view.candle = core::CandleRow{testing::minute(0), 1.1, 1.1, 1.1, 1.1, std::nullopt};
    TradingWorkspacePorts first_ports;
    first_ports.replay_view = &first_view;
    auto first = std::make_unique<TradingWorkspace>(first_ports, TradingWorkspaceEngines::make_default(), nullptr,
                                                    adapter);
    ASSERT_EQ(&first->current_trade_adapter(), adapter.get());
    EXPECT_TRUE(first->uses_shared_trade_adapter());
    EXPECT_EQ(&adapter->position_manager(), &first->position_manager());
    EXPECT_EQ(adapter->current_snapshot(), first->current_replay_market_snapshot());
    EXPECT_EQ(adapter->margin_engine(), first->engines().margin);
    EXPECT_EQ(adapter->spread_engine(), first->engines().spread);
    // The first simulation trades through it: a limit fills, market orders draw numbers.
    first->pending_order_manager().add(
        trading::PendingOrder::create(trading::PendingOrderType::BUY_LIMIT, 1.2, 0.1, testing::minute(0)));
    EXPECT_TRUE(first->run_candle_unit(first->current_replay_market_snapshot(), false).pending_results);
    first->pending_order_manager().add(
        trading::PendingOrder::create(trading::PendingOrderType::SELL_LIMIT, 1.3, 0.1, testing::minute(0)));
    (void)adapter->open_market_trade("SELL");
    const auto market = adapter->open_market_trade("SELL");
    ASSERT_TRUE(market);
    EXPECT_EQ(first->position_manager().open_position_count(), 3U);
    instruments::InstrumentFields fields = adapter->instrument().fields();
    fields.instrument_id = "GBPUSD";
    fields.symbol = "GBPUSD";
    adapter->set_trading_context(instruments::Instrument(fields), adapter->trading_product());

    EXPECT_EQ(market->trade->visible_trade_id, "10002");

    // The workspace goes: the adapter no longer reads it.
    first.reset();
    EXPECT_FALSE(adapter->current_snapshot());
    adapter->set_managers(idle_book, idle_account);

    testing::FakeReplayView second_view;
    second_view.candle = core::CandleRow{testing::minute(5), 1.25, 1.25, 1.25, 1.25, std::nullopt};
    TradingWorkspacePorts second_ports;
    second_ports.replay_view = &second_view;
    TradingWorkspace second(second_ports, TradingWorkspaceEngines::make_default(), nullptr, adapter);
    second.reset_simulation(5000.0, "usd");
    EXPECT_EQ(second.position_manager().open_position_count(), 0U);
    EXPECT_FALSE(second.replay_has_pending_orders());
    EXPECT_EQ(adapter->instrument().symbol(), "EURUSD");
    EXPECT_EQ(adapter->current_snapshot(), second.current_replay_market_snapshot());
    EXPECT_EQ(adapter->margin_engine(), second.engines().margin);
    // The first unit of the new market neither fills nor exits anything of the old one.
    EXPECT_FALSE(second.run_candle_unit(second.current_replay_market_snapshot(), false).worked);
    const auto fresh = adapter->open_market_trade("BUY");
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->event_type, trading::LifecycleEventType::OPENED) << fresh->rejection_reason;
    EXPECT_EQ(fresh->trade->visible_trade_id, "10001") << "numbering starts again";
    EXPECT_EQ(fresh->trade->entry_price, 1.25);
    EXPECT_EQ(second.position_manager().open_position_count(), 1U);
    EXPECT_DOUBLE_EQ(second.account_manager().balance(), 5000.0);
}

TEST(TradingWorkspaceStep, SnapshotNeedsARevealedBarOrTick) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    EXPECT_FALSE(ws.current_replay_market_snapshot()) << "bar count 0: no snapshot";
    EXPECT_FALSE(ws.run_candle_unit(std::nullopt, false).worked);
    rig.view.tick_mode = true;
    EXPECT_FALSE(ws.current_replay_market_snapshot()) << "tick mode without a current tick";
    rig.view.tick = ReplayTickQuote{testing::minute(3), 1.1000, 1.1002, 1.1001, 5.0};
    const auto tick = ws.current_replay_market_snapshot();
    ASSERT_TRUE(tick);
    EXPECT_TRUE(tick->is_tick());
    EXPECT_EQ(tick->last(), std::optional(1.1001));
}

}  // namespace
}  // namespace tav::trading_ui

#include <cstdlib>
#include <fstream>

#include "trading/trading_trace.hpp"

namespace tav::trading_ui {
namespace {

TEST(TradingWorkspaceStep, SlTpTraceRecordsRefreshesAndNeverInterruptsThem) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    ASSERT_TRUE(rig.open_buy(1.0, 1.0990));
    const auto file = rig.root / "trace.jsonl";
    trading::set_trace_path(file);
    ::setenv("ORVD_TRACE_SL_TP", "1", 1);
    trading::reload_trace_switches();
    ws.refresh_trade_engine(false);
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[0].find("\"label\": \"refresh_trade_engine.enter\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"full_terminal\": false"), std::string::npos);
    EXPECT_NE(lines[0].find("\"stop_loss\": 1.099"), std::string::npos);
    EXPECT_NE(lines[1].find("refresh_trade_engine.exit"), std::string::npos);

    // A trace that cannot be written leaves the refresh to finish.
    trading::set_trace_path(rig.root);  // a folder, not a file
    const int light = rig.terminal.light_refreshes;
    ws.refresh_trade_engine(false);
    EXPECT_EQ(rig.terminal.light_refreshes, light + 1);
    ::unsetenv("ORVD_TRACE_SL_TP");
    trading::reload_trace_switches();
    trading::set_trace_path(std::nullopt);
}

}  // namespace
}  // namespace tav::trading_ui
