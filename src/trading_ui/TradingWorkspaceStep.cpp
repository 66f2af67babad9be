// trading_ui/TradingWorkspaceStep.cpp — the per-unit trade work of candle and
// tick replay, exits, stop-out, the closed-trade clean-up, the refresh levels
// and the account notices.
#include <algorithm>
#include <any>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

#include "core/Log.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/trading_trace.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui {

namespace {

using trading::LifecycleEventType;
using trading::MarketSnapshot;
using trading::ReplayTradeContext;

std::string join_lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty()) out += " | ";
        out += line;
    }
    return out;
}

MarketSnapshot candle_snapshot(const replay::CandleReplayMarketSnapshot& market) {
    return MarketSnapshot::candle(market.time, market.open, market.high, market.low, market.close, market.volume);
}

MarketSnapshot tick_snapshot(const storage::Tick& tick) {
    std::optional<double> volume;
    if (!std::isnan(tick.volume())) volume = tick.volume();
    return MarketSnapshot::tick(std::chrono::floor<core::Microseconds>(tick.timestamp()), tick.bid(), tick.ask(),
                                tick.mid(), volume);
}

//! A hook's context: a value (candle replay) or the adapter's kept one (tick
//! replay, held by address so that the hook boxes nothing).
const std::optional<ReplayTradeContext>& context_of(const std::any& value) {
    static const std::optional<ReplayTradeContext> none;
    if (const auto* kept = std::any_cast<const std::optional<ReplayTradeContext>*>(&value)) {
        return *kept ? **kept : none;
    }
    const auto* context = std::any_cast<std::optional<ReplayTradeContext>>(&value);
    return context ? *context : none;
}

}  // namespace

// ---- the unit's tests -------------------------------------------------------------

bool TradingWorkspace::replay_requires_per_tick_account_evaluation() {
    if (positions_->open_position_count() > 0) return true;
    if (current_mode_ == TRADING_MODE_PROP_FIRM && ports_.challenge->has_active_session()) return true;
    engines_.stop_out->reset();
    return false;
}

std::vector<trading::PendingOrderTriggerResult> TradingWorkspace::evaluate_pending_orders(
    const std::optional<MarketSnapshot>& snapshot, bool defer_publication) {
    if (!snapshot || !pending_orders_.has_pending()) return {};
    const auto side_price = [this, &snapshot](std::string_view direction) -> std::optional<double> {
        try {
            return engines_.spread->entry_price(direction, snapshot->prices());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // A candle reaches a pending level anywhere in its range, not only at its
    // close: the order's side of the quote moves with the candle by the
    // offset its close has, and the order fills at its own level, or at the
    // open when the candle already opened beyond it.
    const bool bar = !snapshot->is_tick() && snapshot->open() && snapshot->high() && snapshot->low() &&
                     snapshot->close();
    const auto side_offset = [&side_price, &snapshot](std::string_view direction) -> std::optional<double> {
        const auto price = side_price(direction);
        if (!price) return std::nullopt;
        return *price - *snapshot->close();
    };
    const auto execute = [this, &snapshot, bar, &side_offset](const trading::PendingOrder& order) {
        trading::MarketTradeOptions options;
        options.lot_size = order.lot_size;
        options.stop_loss = order.stop_loss;
        options.take_profit = order.take_profit;
        options.snapshot = snapshot;
        if (const auto offset = bar ? side_offset(order.direction()) : std::nullopt) {
            const double open = *snapshot->open() + *offset;
            const double fill = order.should_trigger(open) ? open : order.entry_price;
            const double raw = fill - *offset;
            options.snapshot = MarketSnapshot::restore(false, snapshot->timestamp(), snapshot->open(),
                                                       snapshot->high(), snapshot->low(), raw, std::nullopt,
                                                       std::nullopt, raw, snapshot->volume());
        }
        options.uuid = order.order_id();
        options.visible_trade_id = order.order_number();
        return adapter_->execute_pending_order(order.direction(), options);
    };
    const auto trigger_price = [&side_price, &snapshot, bar,
                                &side_offset](const trading::PendingOrder& order) -> std::optional<double> {
        if (!bar) return side_price(order.direction());
        const auto offset = side_offset(order.direction());
        if (!offset) return std::nullopt;
        const bool reaches_down = order.order_type == trading::PendingOrderType::BUY_LIMIT ||
                                  order.order_type == trading::PendingOrderType::SELL_STOP;
        return (reaches_down ? *snapshot->low() : *snapshot->high()) + *offset;
    };
    auto results = pending_orders_.evaluate(*snapshot, side_price(trading::BUY), execute, trigger_price);
    if (results.empty()) return results;

    std::optional<std::string> opened;
    for (const auto& result : results) {
        if (!result.order) continue;
        const trading::PendingOrder& order = *result.order;
        if (const auto& state = chart_trade_interaction_.state();
            state && state->identity.object_type() == trading::ChartTradeObjectType::PENDING_ORDER &&
            state->identity.object_id() == order.order_id()) {
            clear_chart_trade_interaction("pending_order_completed", false);
        }
        const std::string label(order.label());
        if (result.triggered && result.event && result.event->trade) {
            const TradePtr& trade = result.event->trade;
            opened = trade->trade_id;
            log_journal(label + " triggered -> " + trade->direction + " opened at " + format_price(trade->entry_price));
            show_status_message(label + " triggered at " + format_price(order.entry_price));
        } else if (result.rejected) {
            std::string message;
            if (result.event && result.event->is(trading::LifecycleEventType::REJECTED)) {
                message = format_order_rejection_message(*result.event);
            } else if (!order.rejected_reason.empty()) {
                message = order.rejected_reason;
            } else {
                message = "Pending order rejected.";
            }
            show_status_message(lines_joined(message, " | "));
            log_journal("Pending Order Rejected: " + message);
        }
    }
    if (defer_publication) {
        deferred_trade_ui_dirty_ = true;
        if (opened) active_trade_id_ = opened;
        return results;
    }
    if (opened) sync_active_trade_after_position_change(opened);
    sync_pending_lines_from_active_pending_order();
    refresh_trade_engine(true);
    return results;
}

std::optional<ReplayTradeContext> TradingWorkspace::prepare_trade_replay_step(std::optional<MarketSnapshot> snapshot) {
    if (!snapshot) snapshot = current_replay_market_snapshot();
    return adapter_->prepare_replay_trade_context(std::move(snapshot));
}

const std::optional<ReplayTradeContext>& TradingWorkspace::step_trade_replay_context(
    std::optional<MarketSnapshot> snapshot) {
    if (!snapshot) snapshot = current_replay_market_snapshot();
    return adapter_->step_replay_trade_context(std::move(snapshot));
}

// ---- quiet ticks -------------------------------------------------------------------------

std::optional<trading::QuietTickBand> TradingWorkspace::build_quiet_band() {
    const trading::StopOutEngine& stop_out = *engines_.stop_out;
    const std::span<const TradePtr> open = positions_->open_positions_view();
    // The used margin the stop-out check itself reads.
    const double used = open.empty() ? 0.0 : stop_out.margin_engine().used_margin_at(open, positions_->revision());
    std::optional<trading::QuietTickBand> band = adapter_->quiet_tick_band(
        used, stop_out.margin_call_level(), stop_out.stop_out_level(), stop_out.margin_call_active());
    if (!band) return band;
    // A pending order triggers when its side of the workspace's quote reaches
    // its entry (buys on the ask, sells on the bid); one under edit does not.
    for (const PendingOrderPtr& order : pending_orders_.pending()) {
        if (!order || pending_orders_.under_edit(order->trade_id)) continue;
        const trading::TickQuoteSide side = engines_.spread->tick_quote_side(order->direction() == trading::BUY);
        trading::QuietPriceInterval& prices = band->axis(side.axis);
        const double entry = order->entry_price;
        const double guard = std::max(std::fabs(entry) * 0x1p-40, 1e-12);
        switch (order->order_type) {
            case trading::PendingOrderType::BUY_LIMIT:
            case trading::PendingOrderType::SELL_STOP:
                prices.keep_above(entry - side.offset + guard);
                break;
            case trading::PendingOrderType::BUY_STOP:
            case trading::PendingOrderType::SELL_LIMIT:
                prices.keep_below(entry - side.offset - guard);
                break;
        }
    }
    if (band->empty()) return std::nullopt;
    band->fix_slack();
    return band;
}

bool TradingWorkspace::quiet_tick(const storage::Tick& tick) {
    if (!quiet_ticks_enabled_) return false;
    if (!quiet_band_current_) {
        try {
            quiet_band_ = build_quiet_band();
        } catch (const std::exception& error) {
            // A listener's range that cannot be read leaves every tick its work.
            core::get_logger("trading_ui.workspace")->error("Quiet tick band not built: {}", error.what());
            quiet_band_.reset();
        }
        quiet_band_current_ = true;
    }
    bool quiet = quiet_band_ && quiet_band_->book_revision == positions_->revision() &&
                 quiet_band_->prices_hold(tick.timestamp(), tick.bid(), tick.ask(), tick.mid());
    if (quiet && quiet_band_->floating_watched) {
        double rate = 1.0;
        if (quiet_band_->converted) {
            try {
                rate = adapter_->conversion_rate(tick_snapshot(tick));
            } catch (const std::exception&) {
                rate = std::numeric_limits<double>::quiet_NaN();  // the valuation reports it
            }
        }
        quiet = quiet_band_->floating_holds(tick.bid(), tick.ask(), tick.mid(), rate, account_->balance());
    }
    if (quiet) {
        unworked_quiet_tick_ = tick;
        return true;
    }
    // This tick does its work, which may change whatever the band stands on,
    // and which must find the account as the tick before it left it.
    quiet_band_current_ = false;
    work_last_quiet_tick();
    return false;
}

void TradingWorkspace::work_last_quiet_tick() {
    if (const std::optional<storage::Tick> last = std::exchange(unworked_quiet_tick_, std::nullopt)) {
        const TradeUnitOutcome outcome = run_tick_unit(tick_snapshot(*last));
        if (outcome.trade_event()) {
            // No event can come from a quiet tick; this one had one.
            core::get_logger("trading_ui.workspace")->error("A tick passed as quiet had a trade event");
        }
    }
}

void TradingWorkspace::end_quiet_run() {
    quiet_band_current_ = false;
    work_last_quiet_tick();
}

// ---- exits and stop-out -----------------------------------------------------------------

void TradingWorkspace::record_exit(const TradePtr& trade, std::string_view reason, bool defer_publication) {
    record_closed_trade(*trade, reason);
    handle_trade_closed_ui_cleanup(*trade, defer_publication);
    std::string line = trade->direction + " closed by " + std::string(reason) + " at ";
    line += trade->close_price ? format_price(*trade->close_price) : std::string();
    log_journal(line);
}

bool TradingWorkspace::evaluate_open_trade_exit(const std::optional<ReplayTradeContext>& context,
                                                bool defer_publication) {
    std::vector<trading::TradeLifecycleEvent> events;
    if (context) {
        const bool any_open = std::any_of(context->open_trades.begin(), context->open_trades.end(),
                                          [](const TradePtr& t) { return t && t->is_open(); });
        if (!any_open) return false;
        events = adapter_->evaluate_exit_levels(*context);
    } else {
        if (positions_->open_position_count() == 0) return false;
        events = adapter_->evaluate_exit_levels();
    }
    if (events.empty()) return false;
    notify_swap_applications(events.front().swap_applications);

    bool closed = false;
    for (const auto& event : events) {
        if (!event.is(LifecycleEventType::CLOSED) || !event.trade) continue;
        const std::string reason = event.close_reason.empty() ? close_reason_for_exit(*event.trade) : event.close_reason;
        record_exit(event.trade, reason, defer_publication);
        closed = true;
    }
    if (!closed) {
        // A single rejection without trade: the exit could not be valued in the
        // account currency. Nothing closed; the user learns why.
        if (events.front().is(LifecycleEventType::REJECTED) && !events.front().rejection_reason.empty()) {
            show_status_message(events.front().rejection_reason);
        }
        return false;
    }
    show_status_message(std::string(POSITION_CLOSED_BY_LEVEL_MESSAGE));
    report_history_save_failure();
    if (!defer_publication) {
        refresh_trade_lines();
        refresh_trade_engine(true);
    }
    return true;
}

bool TradingWorkspace::evaluate_stop_out_protection(const std::optional<ReplayTradeContext>& context) {
    std::vector<TradePtr> open = std::move(stop_out_open_);
    open.clear();
    struct KeepList {
        std::vector<TradePtr>& list;
        std::vector<TradePtr>& slot;
        ~KeepList() {
            list.clear();
            if (slot.capacity() < list.capacity()) slot = std::move(list);
        }
    } keep{open, stop_out_open_};
    // A context prepared at the book's present revision holds exactly the
    // book's open list (any change since, a close included, moves the
    // revision): it is read as it is, and the margin engine may keep its used
    // margin. Otherwise its trades that are still open are copied out.
    const std::uint64_t revision = positions_->revision();
    const bool book_list = !context || context->figures_revision == revision;
    std::span<const TradePtr> trades;
    if (!context) {
        trades = positions_->open_positions_view();
    } else if (book_list) {
        trades = context->open_trades;
    } else {
        for (const auto& trade : context->open_trades) {
            if (trade && trade->is_open()) open.push_back(trade);
        }
        trades = open;
    }
    trading::StopOutEngine& engine = *engines_.stop_out;
    if (trades.empty()) {
        engine.reset();
        return false;
    }
    if (!context) {
        // The book's list changes when the stop-out closes: the closes walk a copy.
        open.assign(trades.begin(), trades.end());
        trades = open;
    }
    const std::optional<MarketSnapshot> snapshot = context ? std::optional(context->snapshot) : adapter_->current_snapshot();
    if (!snapshot) return false;

    const auto close = [this, &snapshot](const TradePtr& trade) -> TradePtr {
        auto event = adapter_->close_trade(trade, snapshot, trading::STOP_OUT_CLOSE_REASON);
        if (!event || event->is(LifecycleEventType::REJECTED) || !event->trade) return nullptr;
        notify_swap_applications(event->swap_applications);
        record_exit(event->trade, trading::STOP_OUT_CLOSE_REASON, false);
        adapter_->update_floating_pnl(snapshot);
        return event->trade;
    };
    const auto result = engine.evaluate(*account_, trades, context ? context->symbol : current_trade_symbol(), close,
                                        book_list ? std::optional(revision) : std::nullopt);
    const trading::MarginSnapshot margin =
        result.final_snapshot ? *result.final_snapshot : current_margin_snapshot(std::optional<std::vector<TradePtr>>(std::in_place, trades.begin(), trades.end()));
    if (result.margin_call_triggered) notify_margin_call(margin);
    if (result.closed_trades.empty()) return false;
    notify_stop_out(result.closed_trades.size(), margin);
    report_history_save_failure();
    refresh_trade_lines();
    refresh_trade_panel();
    refresh_terminal_panel();
    return true;
}

void TradingWorkspace::handle_trade_closed_ui_cleanup(const trading::Trade& trade, bool defer_publication) {
    if (trade.trade_id.empty()) return;
    const std::string id = trade.trade_id;
    if (defer_publication) deferred_trade_ui_dirty_ = true;
    const auto& state = chart_trade_interaction_.state();
    if (state && state->identity.object_type() == trading::ChartTradeObjectType::POSITION &&
        state->identity.object_id() == id) {
        clear_chart_trade_interaction("position_closed", false);
    }
    if (live_trade_edit_session_ && live_trade_edit_session_->trade_id() == id) {
        live_trade_edit_session_->cancel();
        live_trade_edit_session_.reset();
        if (!defer_publication) refresh_trade_overlays();
    }
    if (trading_panel_live_trade_id_ == id) {
        trading_panel_mode_ = std::string(TRADING_PANEL_DRAFT);
        trading_panel_live_trade_id_.reset();
        if (defer_publication) {
            panel_draft_refresh_due_ = true;  // the panel still shows the closed position's figures
        } else {
            refresh_trading_panel_from_draft();
        }
    }
    if (active_trade_id_ == id) {
        if (defer_publication) {
            const auto open = positions_->open_positions_view();
            active_trade_id_ = open.empty() ? std::nullopt : std::optional(open.back()->trade_id);
        } else {
            sync_active_trade_after_position_change();
        }
    }
}

void TradingWorkspace::refresh_trade_market_state(const std::optional<ReplayTradeContext>& context) {
    update_tick_floating_pnl(context);
}

void TradingWorkspace::update_tick_floating_pnl(const std::optional<ReplayTradeContext>& context) {
    const auto event = context ? adapter_->update_floating_pnl(*context) : adapter_->update_floating_pnl();
    notify_swap_applications(event.swap_applications);
    evaluate_stop_out_protection(context);
}

// ---- one unit --------------------------------------------------------------------------------

TradeUnitOutcome TradingWorkspace::run_candle_unit(const std::optional<MarketSnapshot>& snapshot,
                                                   bool defer_publication) {
    TradeUnitOutcome outcome;
    const bool pending = replay_has_pending_orders();
    bool account = replay_requires_per_tick_account_evaluation();
    std::vector<trading::PendingOrderTriggerResult> results;
    if (pending) {
        outcome.worked = true;
        results = evaluate_pending_orders(snapshot, defer_publication);
        outcome.pending_results = !results.empty();
        if (std::any_of(results.begin(), results.end(), [](const auto& r) { return r.triggered; })) account = true;
    }
    if (account) {
        outcome.worked = true;
        const auto context = prepare_trade_replay_step(snapshot);
        outcome.closed = evaluate_open_trade_exit(context, defer_publication);
        if (!outcome.closed) refresh_trade_market_state(context);
    }
    return outcome;
}

TradeUnitOutcome TradingWorkspace::run_tick_unit(const std::optional<MarketSnapshot>& snapshot) {
    const bool pending = replay_has_pending_orders();
    const bool account = replay_requires_per_tick_account_evaluation();
    if (!pending && !account) return {};
    TradeUnitOutcome outcome = run_candle_unit(snapshot, false);
    return outcome;
}

replay::CandleReplayTradingHooks TradingWorkspace::candle_replay_hooks(std::function<void()> mark_deferred) {
    replay::CandleReplayTradingHooks hooks;
    hooks.has_pending_orders = [this] { return replay_has_pending_orders(); };
    hooks.requires_account_evaluation = [this] { return replay_requires_per_tick_account_evaluation(); };
    hooks.has_open_positions = [this] { return positions_->open_position_count() > 0; };
    hooks.evaluate_pending_orders = [this, mark_deferred](const replay::CandleReplayMarketSnapshot& market,
                                                          bool defer) {
        const auto results = evaluate_pending_orders(candle_snapshot(market), defer);
        std::vector<replay::PendingOrderResult> out;
        out.reserve(results.size());
        for (const auto& r : results) out.push_back({r.triggered, r.rejected});
        if (defer && !out.empty() && mark_deferred) mark_deferred();
        return out;
    };
    hooks.prepare_trade_replay_step = [this](const replay::CandleReplayMarketSnapshot& market) {
        return std::any(prepare_trade_replay_step(candle_snapshot(market)));
    };
    hooks.evaluate_open_trade_exit = [this, mark_deferred](const std::any& context, bool defer) {
        const bool closed = evaluate_open_trade_exit(context_of(context), defer);
        if (defer && closed && mark_deferred) mark_deferred();
        return closed;
    };
    hooks.refresh_trade_market_state = [this](const std::any& context) {
        refresh_trade_market_state(context_of(context));
    };
    hooks.refresh_trade_panel = [this] { refresh_trade_panel(); };
    hooks.refresh_trade_table = [this] { refresh_trade_table(); };
    hooks.refresh_trade_visuals = [this] { refresh_trade_visuals(); };
    // Called once a navigation that deferred its trade events publishes: the
    // active trade, and the terminal's history and figures, catch up at once.
    hooks.reactivate_active_trade = [this] {
        reactivate_active_trade_after_deferral();
        refresh_terminal_panel();
    };
    return hooks;
}

replay::TickReplayTradingHooks TradingWorkspace::tick_replay_hooks() {
    replay::TickReplayTradingHooks hooks;
    hooks.has_pending_orders = [this] { return replay_has_pending_orders(); };
    hooks.requires_account_evaluation = [this] { return replay_requires_per_tick_account_evaluation(); };
    hooks.evaluate_pending_orders = [this](const storage::Tick& tick) {
        const auto results = evaluate_pending_orders(tick_snapshot(tick), false);
        std::vector<replay::PendingOrderResult> out;
        out.reserve(results.size());
        for (const auto& r : results) out.push_back({r.triggered, r.rejected});
        return out;
    };
    hooks.prepare_trade_replay_step = [this](const storage::Tick* tick) {
        const std::optional<ReplayTradeContext>& kept =
            step_trade_replay_context(tick ? std::optional(tick_snapshot(*tick)) : std::nullopt);
        return std::any(&kept);
    };
    hooks.evaluate_open_trade_exit = [this](const std::any& context) {
        return evaluate_open_trade_exit(context_of(context), false);
    };
    hooks.update_tick_floating_pnl = [this](const std::any& context) { update_tick_floating_pnl(context_of(context)); };
    // A Next Bar may fold a bucket of stored ticks at once only when the adapter
    // proves that no tick of it could close, stop out or charge anything.
    hooks.safe_tick_batch_final_floating_pnl = [this](replay::RawTickRange records) -> std::optional<double> {
        std::vector<double> bids;
        std::vector<double> asks;
        bids.reserve(records.size());
        asks.reserve(records.size());
        for (const replay::RawTickRecord& record : records) {
            bids.push_back(record.bid);
            asks.push_back(record.ask);
        }
        const trading::StopOutEngine& levels = *engines_.stop_out;
        return adapter_->safe_tick_batch_final_floating_pnl(bids, asks, levels.margin_call_level(),
                                                            levels.stop_out_level(), levels.margin_call_active());
    };
    hooks.current_mode = [this] { return current_mode_; };
    hooks.tick_is_quiet = [this](const storage::Tick& tick) { return quiet_tick(tick); };
    hooks.quiet_run_ended = [this] { end_quiet_run(); };
    return hooks;
}

// ---- refresh levels -----------------------------------------------------------------------------

void TradingWorkspace::refresh_account_panel() {
    if (!control_panel()) return;
    ports_.replay_commands->sync_replay_controls();
    const auto open = positions_->get_open_positions();
    show_account_panel(open, current_margin_snapshot(open));
}

void TradingWorkspace::show_account_panel(const std::vector<TradePtr>& open, const trading::MarginSnapshot& margin) {
    ControlPanelPort* panel = control_panel();
    if (!panel) return;
    apply_trade_ui_projection(margin);
    double open_commission = 0.0;
    double open_swap = 0.0;
    for (const auto& trade : open) {
        open_commission += trade->total_commission;
        open_swap += trade->total_swap;
    }
    const double execution_costs = open_commission + open_swap;
    const double net = account_->floating_pnl() - execution_costs;

    AccountPanelFigures figures;
    figures.balance_value = format_money(account_->balance());
    figures.equity_value = format_money(margin.equity);
    figures.gross_pnl_value = format_money(account_->floating_pnl());
    figures.execution_costs_value = format_money(-execution_costs);
    figures.commission_cost_value = format_money(-open_commission);
    figures.swap_cost_value = format_money(-open_swap);
    figures.net_pnl_value = format_money(net);
    figures.closed_pnl_value = format_money(account_->closed_pnl());
    figures.used_margin_value = format_money(margin.used_margin);
    figures.free_margin_value = format_money(margin.free_margin);
    figures.margin_level_value = format_margin_level(margin.margin_level);
    const auto news = ports_.news->next_high_impact_news(current_trade_symbol());
    if (news) {
        figures.news_notice = news->currency + " " + news->title + " (" + news->impact + ")" +
                              (news->when.empty() ? std::string() : " " + news->when);
        figures.news_notice_tail = news->when;
        figures.news_style = trading_panel_news_impact_style(news->impact);
    } else {
        figures.news_notice = "No High Impact News";
        figures.news_style = trading_panel_news_impact_style({});
    }
    figures.news_alert_active = ports_.news->has_active_news_alert();
    figures.balance_input = account_->balance();
    panel->show_account_figures(figures);
}

trading::MarginSnapshot TradingWorkspace::show_account_figures(const std::vector<TradePtr>& open) {
    if (control_panel()) ports_.replay_commands->sync_replay_controls();
    const auto margin = current_margin_snapshot(open);
    show_account_panel(open, margin);
    return margin;
}

void TradingWorkspace::update_account_labels_only() {
    TerminalPort* term = terminal();
    if (!control_panel() && !term) return;
    // The panel and the terminal's summary show one margin snapshot.
    const trading::MarginSnapshot margin = show_account_figures(positions_->get_open_positions());
    if (term) {
        term->refresh_account_summary_only(current_terminal_account_summary(margin));
        ports_.news->refresh_news_terminal_panel();
    }
}

void TradingWorkspace::refresh_open_trade_rows_light() {
    TerminalPort* term = terminal();
    if (!term) return;
    term->refresh_open_trades_only(positions_->get_open_positions(), pending_list(), current_terminal_account_summary());
    term->set_active_trade_id(active_trade_id_);
}

void TradingWorkspace::refresh_account_and_open_rows() {
    TerminalPort* term = terminal();
    if (!control_panel() && !term) return;
    // What update_account_labels_only and refresh_open_trade_rows_light show
    // in turn, from one list of the open positions and one margin snapshot:
    // a publication during replay reads each once.
    const auto open = positions_->get_open_positions();
    const trading::MarginSnapshot margin = show_account_figures(open);
    if (!term) return;
    const TerminalAccountSummary summary = current_terminal_account_summary(margin);
    ports_.news->refresh_news_terminal_panel();
    term->refresh_open_trades_only(open, pending_list(), summary);
    term->set_active_trade_id(active_trade_id_);
}

void TradingWorkspace::refresh_terminal_panel() {
    TerminalPort* term = terminal();
    if (!term) return;
    const auto applied = apply_trade_ui_projection();
    const auto projection = applied ? *applied : current_trade_ui_projection();
    static const std::vector<trading::TradeRecord> no_history;
    // An open position that booked a partial close belongs to the session
    // from then on: its partial close's row and money show at once.
    for (const auto& trade : positions_->open_positions_view()) {
        if (!trade->partial_close_events.empty()) add_session_trade_id(trade->trade_id);
    }
    TerminalRefresh refresh;
    refresh.open_positions = positions_->get_open_positions();
    refresh.history = history_ ? &history_->records() : &no_history;
    const trading::HistoryRowChanges& changes =
        history_rows_.update(*refresh.history, history_ ? history_->revision() : 0, positions_->trades_view(),
                             pending_orders_.all_orders(), projection);
    refresh.history_rows = &history_rows_.rows();
    refresh.history_changes = &changes;
    const std::weak_ptr<const int> alive = alive_;
    refresh.journal_entries = [this, alive] {
        return alive.lock() ? ports_.journal->all_entries() : std::vector<JournalEntryView>{};
    };
    refresh.session_statistics = [this, alive] {
        return alive.lock() ? current_session_statistics(history_ ? history_->records() : no_history)
                            : SessionStatistics{};
    };
    refresh.read_history = [this, alive](const std::function<void(const std::vector<trading::TradeRecord>&)>& reader) {
        reader(alive.lock() && history_ ? history_->records() : no_history);
    };
    refresh.account_summary = current_terminal_account_summary();
    refresh.pending_orders = pending_list();
    refresh.session_trade_generation = session_trade_generation_;
    refresh.session_trade_ids = &session_trade_log_;
    term->refresh(refresh);
    term->set_active_trade_id(active_trade_id_);
    ports_.news->refresh_news_terminal_panel();
}

void TradingWorkspace::refresh_trade_engine(bool full_terminal) {
    trace_sl_tp_state("refresh_trade_engine.enter", core::Json{{"full_terminal", full_terminal}});
    refresh_trade_market_state(std::nullopt);
    refresh_trade_panel();
    if (full_terminal) {
        refresh_terminal_panel();
    } else {
        refresh_trade_table();
    }
    refresh_trade_visuals();
    trace_sl_tp_state("refresh_trade_engine.exit", core::Json{{"full_terminal", full_terminal}});
}

void TradingWorkspace::refresh_trade_replay_state(const std::optional<ReplayTradeContext>& context) {
    trace_sl_tp_state("refresh_trade_replay_state.enter");
    refresh_trade_market_state(context);
    refresh_account_and_open_rows();
    refresh_trade_visuals();
    trace_sl_tp_state("refresh_trade_replay_state.exit");
}

void TradingWorkspace::refresh_trade_visuals() {
    refresh_trade_lines();
    refresh_pending_order_visuals();
}

void TradingWorkspace::reactivate_active_trade_after_deferral() {
    set_active_trade(active_trade_id_);
    deferred_trade_ui_dirty_ = false;
    // The position the panel showed closed meanwhile and none took its place:
    // the panel shows the draft again.
    if (panel_draft_refresh_due_) {
        panel_draft_refresh_due_ = false;
        if (trading_panel_mode_ == TRADING_PANEL_DRAFT) refresh_trading_panel_from_draft();
    }
}

void TradingWorkspace::publish_candle_trade_ui() {
    if (deferred_trade_ui_dirty_) reactivate_active_trade_after_deferral();
    refresh_account_and_open_rows();
    refresh_trade_visuals();
}

// ---- the stop-loss/take-profit trace ------------------------------------------------------

void TradingWorkspace::trace_sl_tp_state(std::string_view label, const core::Json& extra) const noexcept {
    if (!trading::trace_enabled()) return;
    try {
        const auto optional_price = [](const std::optional<double>& v) { return v ? core::Json(*v) : core::Json(nullptr); };
        core::Json fields = core::Json::object();
        fields["panel"] = nullptr;
        fields["draft"] = core::Json{{"type", std::string(core::enum_text(draft_order_.type))},
                                     {"direction", draft_order_.direction},
                                     {"pending_sl", optional_price(draft_order_.pending_sl)},
                                     {"pending_tp", optional_price(draft_order_.pending_tp)},
                                     {"sizing_mode", draft_order_.sizing_mode},
                                     {"fixed_lots", draft_order_.fixed_lots},
                                     {"risk_percent", draft_order_.risk_percent}};
        fields["pending"] = nullptr;
        core::Json session = nullptr;
        if (live_trade_edit_session_) {
            session = core::Json{{"trade_id", live_trade_edit_session_->trade_id()},
                                 {"active", live_trade_edit_session_->active()}};
        }
        fields["placement"] = core::Json{{"mode", placement_mode_}, {"live_session", session}};
        core::Json open = core::Json::array();
        for (const auto& trade : positions_->open_positions_view()) {
            open.push_back(core::Json{{"trade_id", trade->trade_id},
                                      {"direction", trade->direction},
                                      {"entry_price", trade->entry_price},
                                      {"stop_loss", optional_price(trade->stop_loss)},
                                      {"take_profit", optional_price(trade->take_profit)},
                                      {"close_price", optional_price(trade->close_price)},
                                      {"status", trade->status}});
        }
        fields["open_positions"] = std::move(open);
        core::Json snapshot = nullptr;
        if (const auto market = current_replay_market_snapshot()) {
            snapshot = core::Json{{"mode", std::string(market->mode())},
                                  {"timestamp", storage::canonical_utc_iso(market->timestamp())},
                                  {"open", optional_price(market->open())},
                                  {"high", optional_price(market->high())},
                                  {"low", optional_price(market->low())},
                                  {"close", optional_price(market->close())},
                                  {"bid", optional_price(market->bid())},
                                  {"ask", optional_price(market->ask())},
                                  {"last", optional_price(market->last())}};
        }
        fields["snapshot"] = std::move(snapshot);
        if (extra.is_object()) {
            for (const auto& [key, value] : extra.items()) fields[key] = value;
        }
        trading::trace_event(label, fields);
    } catch (const std::exception& error) {
        core::get_logger("trading_ui.workspace")->warn("SL/TP trace skipped: {}", error.what());
    } catch (...) {
    }
}

// ---- notices -------------------------------------------------------------------------------------

void TradingWorkspace::notify_swap_applications(const std::vector<trading::SwapApplication>& applications) {
    if (applications.empty() || !ports_.services->has_window()) return;
    const double total = std::accumulate(applications.begin(), applications.end(), 0.0,
                                         [](double sum, const auto& a) { return sum + a.swap_cost; });
    ports_.services->show_status_message(join_lines({"Swap Applied", format_money(-total)}), ACCOUNT_NOTICE_MS);
}

void TradingWorkspace::notify_margin_call(const trading::MarginSnapshot& snapshot) {
    if (!ports_.services->has_window()) return;
    ports_.services->show_status_message(
        join_lines({"⚠ Margin Call", "Margin Level: " + format_margin_level(snapshot.margin_level)}),
        ACCOUNT_NOTICE_MS);
}

void TradingWorkspace::notify_stop_out(std::size_t closed_count, const trading::MarginSnapshot& snapshot) {
    if (!ports_.services->has_window()) return;
    const std::string label = closed_count == 1 ? "trade" : "trades";
    const std::string second =
        "Stop Out closed " + std::to_string(closed_count) + " " + label + " to protect the account.";
    const std::string third = "Current Margin Level: " + format_margin_level(snapshot.margin_level);
    ports_.services->show_status_message(join_lines({"Stop Out", second, third}), STOP_OUT_NOTICE_MS);
    ports_.prompts->warning("Stop Out", "Stop Out\n" + second + "\n" + third);
}

}  // namespace tav::trading_ui
