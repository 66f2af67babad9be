// trading_ui/TradingWorkspaceLiveEdits.cpp — placement mode and live level
// edits of open positions: the live preview and its confirmation, the
// position line's menu with breakeven, level removal and the properties box,
// and the chart's keys.
#include <qnamespace.h>

#include <cmath>
#include <exception>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "trading/orders/position_actions.hpp"
#include "trading/snapshot_prices.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui {

namespace {

std::string placement_mode_for(std::string_view level) {
    return std::string(level == "sl" ? PLACEMENT_LIVE_SL : PLACEMENT_LIVE_TP);
}

std::optional<double> level_price(const trading::Trade& trade, std::string_view level) {
    return level == "sl" ? trade.stop_loss : trade.take_profit;
}

}  // namespace

// ---- the mode -----------------------------------------------------------------------------

std::optional<std::string> TradingWorkspace::placement_level(std::string_view mode) {
    if (mode == PLACEMENT_LIVE_SL) return std::string("sl");
    if (mode == PLACEMENT_LIVE_TP) return std::string("tp");
    return std::nullopt;
}

std::string TradingWorkspace::placement_level_label(std::string_view level) {
    return level == "sl" ? "Stop Loss" : "Take Profit";
}

std::optional<double> TradingWorkspace::current_placement_price(std::string_view mode,
                                                                const std::optional<std::string>& trade_id) const {
    const auto level = placement_level(mode);
    if (!level) return std::nullopt;
    const TradePtr trade = trade_id ? positions_->find_open_trade(*trade_id) : positions_->get_open_position();
    if (!trade) return std::nullopt;
    return level_price(*trade, *level);
}

void TradingWorkspace::begin_live_trade_level_edit(const std::string& trade_id, std::string_view level) {
    if (level != "sl" && level != "tp") return;
    set_active_trade(trade_id);
    if (live_trade_edit_session_ && live_trade_edit_session_->active() &&
        live_trade_edit_session_->trade_id() == trade_id && live_trade_edit_session_->editing_level() == level) {
        return;
    }
    begin_placement_mode(placement_mode_for(level), trade_id);
}

void TradingWorkspace::begin_placement_mode(std::string_view mode, const std::optional<std::string>& trade_id) {
    const auto level = placement_level(mode);
    if (!level) return;
    if (!ports_.challenge->operation_allowed("MODIFY_SL_TP")) return;
    trace_sl_tp_state("begin_placement_mode.enter",
                      core::Json{{"mode", std::string(mode)}, {"trade_id", trade_id ? core::Json(*trade_id) : nullptr}});
    TradingChartPort* c = chart();
    if (c == nullptr || !ports_.services->has_window()) {
        trace_sl_tp_state("begin_placement_mode.no_chart_or_workspace");
        return;
    }
    // A placement that replaces another keeps the drawing mode remembered first.
    if (!placement_is_live(placement_mode_)) placement_previous_drawing_mode_ = ports_.drawing_tools->drawing_mode();
    const TradePtr trade = trade_id ? positions_->find_open_trade(*trade_id) : positions_->get_open_position();
    if (!trade) {
        trace_sl_tp_state("begin_placement_mode.live_trade_missing");
        show_status_message("No open trade level to edit");
        return;
    }
    set_active_trade(trade->trade_id);
    placement_mode_ = std::string(mode);
    placement_trade_id_ = trade->trade_id;
    placement_original_price_ = level_price(*trade, *level);
    trace_sl_tp_state("begin_placement_mode.after_assign");
    live_trade_edit_session_.emplace(trade->trade_id, *level, placement_original_price_);
    trace_sl_tp_state("begin_placement_mode.live_session_created");
    sync_live_trade_preview();
    ports_.drawing_tools->stop_drawing_in_progress();
    c->set_placement_cursor(true);
    c->take_keyboard_focus();
    if (const auto under_mouse = c->price_under_mouse()) {
        try {
            update_placement_price(*under_mouse);
        } catch (const std::exception& error) {
            core::get_logger("trading_ui.workspace")->debug("Placement start price ignored: {}", error.what());
        }
    }
    show_status_message("Click chart to place Live " + placement_level_label(*level) + ". Esc or right-click cancels.");
}

void TradingWorkspace::update_placement_price(double price) {
    double normalized = 0.0;
    try {
        normalized = normalize_chart_price(price);
    } catch (const core::ValueError&) {
        return;
    }
    if (!std::isfinite(normalized) || normalized <= 0.0) return;
    const auto level = placement_level(placement_mode_);
    if (!level) return;
    update_live_trade_preview(*level, normalized);
}

void TradingWorkspace::update_live_trade_preview(std::string_view level, double price) {
    if (!live_trade_edit_session_ || !live_trade_edit_session_->active() ||
        live_trade_edit_session_->editing_level() != level) {
        return;
    }
    const TradePtr trade = positions_->find_open_trade(live_trade_edit_session_->trade_id());
    double preview = 0.0;
    try {
        preview = normalize_chart_price(live_trade_preview_price(price, trade.get()));
    } catch (const core::ValueError&) {
        return;
    }
    live_trade_edit_session_->update_preview(preview);
    if (trade) render_trading_panel_live(trade.get(), &*live_trade_edit_session_);
    sync_live_trade_preview();
}

double TradingWorkspace::live_trade_preview_price(double price, const trading::Trade* trade) const {
    if (trade == nullptr || !ports_.replay_view->tick_replay_active()) return price;
    const auto snapshot = current_replay_market_snapshot();
    const auto last = trading::snapshot_last_price(snapshot);
    const auto [bid, ask] = trading::snapshot_bid_ask(snapshot);
    const std::optional<double> side = trade->direction == "BUY" ? ask : trade->direction == "SELL" ? bid : std::nullopt;
    if (!last || !side) return price;
    return price + (*side - *last);
}

void TradingWorkspace::sync_live_trade_preview() { refresh_trade_overlays(); }

void TradingWorkspace::clear_live_trade_preview(bool refresh_overlays) {
    if (refresh_overlays) refresh_trade_overlays();
}

// ---- finishing ------------------------------------------------------------------------------

void TradingWorkspace::finish_placement(double price) {
    const auto level = placement_level(placement_mode_);
    if (!level) return;
    const std::string label = placement_level_label(*level);
    trace_sl_tp_state("finish_placement.enter", core::Json{{"price", price}});
    update_placement_price(price);
    double committed = 0.0;
    try {
        committed = normalize_chart_price(price);
    } catch (const core::ValueError&) {
        return;  // nothing to commit; placement goes on
    }
    if (live_trade_edit_session_ && live_trade_edit_session_->preview_price()) {
        committed = *live_trade_edit_session_->preview_price();
    }
    trace_sl_tp_state("finish_placement.before_live_commit", core::Json{{"price", committed}});
    const auto [confirmed, trade] = confirm_live_trade_edit();
    if (!confirmed) {
        exit_placement_mode();
        show_status_message("Live " + label + " modification cancelled");
        return;
    }
    if (!trade) {
        exit_placement_mode();  // the refusal's own message stays
        return;
    }
    trace_sl_tp_state("finish_placement.after_live_commit");
    (void)warn_if_trade_level_wrong_side(trade.get(), *level, committed);
    exit_placement_mode();
    show_status_message("Live " + label + " set to " + format_price(committed));
    trace_sl_tp_state("finish_placement.exit");
}

std::pair<bool, TradePtr> TradingWorkspace::confirm_live_trade_edit() {
    if (!live_trade_edit_session_ || !live_trade_edit_session_->active() ||
        !live_trade_edit_session_->preview_price()) {
        return {false, nullptr};
    }
    const TradePtr trade = positions_->find_open_trade(live_trade_edit_session_->trade_id());
    if (!trade) {
        cancel_live_trade_edit();
        return {false, nullptr};
    }
    if (!confirm_position_level_change(*trade, live_trade_edit_session_->editing_level(),
                                       *live_trade_edit_session_->preview_price())) {
        cancel_live_trade_edit();
        return {false, trade};
    }
    return {true, commit_live_trade_edit()};
}

bool TradingWorkspace::confirm_position_level_change(const trading::Trade& trade, std::string_view level,
                                                     double price) {
    const std::string label = placement_level_label(level);
    const auto current = level_price(trade, level);
    const std::string text = "Change " + label + " from " + (current ? format_price(*current) : "Not set") + " to " +
                             format_price(price) + "?";
    return ports_.prompts->question_yes_cancel("Modify " + label, text);
}

TradePtr TradingWorkspace::trade_table_level_edited(const std::string& trade_id, std::string_view field,
                                                    std::optional<double> value) {
    // A level typed into the table is asked about as one moved on the chart; a
    // removal is not, as the line's "Delete" is not.
    if (value && (field == "sl" || field == "tp")) {
        if (const TradePtr trade = positions_->find_open_trade(trade_id);
            trade && !confirm_position_level_change(*trade, field, *value)) {
            show_status_message(placement_level_label(field) + " modification cancelled");
            refresh_trade_table();  // the cell shows the position's level again
            return nullptr;
        }
    }
    TradePtr updated = modify_position_level_by_id(trade_id, field, value, true);
    if (updated) {
        const auto level = level_price(*updated, field);
        show_status_message(placement_level_label(field) + (level ? " set to " + format_price(*level) : " removed"));
    }
    return updated;
}

TradePtr TradingWorkspace::commit_live_trade_edit() {
    if (!ports_.challenge->operation_allowed("MODIFY_SL_TP")) return nullptr;
    if (!live_trade_edit_session_) return nullptr;
    // The modal question may have let replay units run: everything is looked up again.
    const std::string trade_id = live_trade_edit_session_->trade_id();
    const std::string level = live_trade_edit_session_->editing_level();
    std::optional<double> price = live_trade_edit_session_->preview_price();
    if (!price) price = placement_original_price_;
    if (!price) {
        cancel_live_trade_edit();
        return nullptr;
    }
    const TradePtr updated = modify_position_level_by_id(trade_id, level, price, false);
    live_trade_edit_session_.reset();
    clear_live_trade_preview(false);
    if (!updated) {
        refresh_trading_panel_from_draft();
        refresh_trade_overlays();  // the preview line goes
        return nullptr;
    }
    set_active_trade(trade_id);
    render_trading_panel_live(updated.get());
    refresh_trade_lines();
    refresh_open_trade_rows_light();
    return updated;
}

void TradingWorkspace::cancel_live_trade_edit() {
    if (!live_trade_edit_session_) return;
    live_trade_edit_session_->cancel();
    const std::string trade_id = live_trade_edit_session_->trade_id();
    clear_live_trade_preview();
    live_trade_edit_session_.reset();
    if (const TradePtr trade = positions_->find_open_trade(trade_id)) {
        render_trading_panel_live(trade.get());
    } else {
        refresh_trading_panel_from_draft();
    }
}

void TradingWorkspace::exit_placement_mode() {
    placement_mode_ = std::string(PLACEMENT_NONE);
    placement_trade_id_.reset();
    placement_original_price_.reset();
    live_trade_edit_session_.reset();
    if (placement_previous_drawing_mode_) {
        ports_.drawing_tools->set_drawing_mode(*placement_previous_drawing_mode_);
        placement_previous_drawing_mode_.reset();
    }
    if (TradingChartPort* c = chart()) c->set_placement_cursor(false);
}

void TradingWorkspace::cancel_placement() {
    const auto level = placement_level(placement_mode_);
    if (!level) return;
    cancel_live_trade_edit();
    exit_placement_mode();
    show_status_message("Live " + placement_level_label(*level) + " placement cancelled");
}

// ---- the position line's menu ------------------------------------------------------------------

void TradingWorkspace::live_trade_level_context_requested(const std::string& trade_id, std::string_view level) {
    set_active_trade(trade_id);
    const TradePtr trade = positions_->find_open_trade(trade_id);
    if (!trade) {
        show_status_message("No open trade available");
        return;
    }
    const bool live_level = level == "sl" || level == "tp";
    const std::string label = placement_level_label(level);
    std::vector<MenuEntry> entries{{"Close Trade"}, MenuEntry::line(), {"Partial Close..."}, MenuEntry::line(),
                                   {"Move SL to Breakeven"}};
    if (live_level) {
        entries.push_back({"Move " + label});
        entries.push_back({"Delete " + label});
    }
    entries.push_back(MenuEntry::line());
    entries.push_back({"Trade Properties"});
    entries.push_back({"Trailing Stop", false});
    entries.push_back({"Reverse Position", false});
    const auto chosen = ports_.prompts->choose_menu_entry(entries);
    if (!chosen) return;
    if (*chosen == "Close Trade") {
        close_trade_by_id(trade_id);
    } else if (*chosen == "Partial Close...") {
        partial_close_trade_by_id(trade_id);
    } else if (*chosen == "Move SL to Breakeven") {
        move_trade_stop_to_breakeven(trade_id);
    } else if (*chosen == "Trade Properties") {
        if (const TradePtr current = positions_->find_open_trade(trade_id)) show_trade_properties(*current);
    } else if (live_level && *chosen == "Move " + label) {
        begin_live_trade_level_edit(trade_id, level);
    } else if (live_level && *chosen == "Delete " + label) {
        delete_live_trade_level(trade_id, level);
    }
}

// The stop goes to the entry only where the market allows it: a stop on the
// wrong side of the current exit price would close the position at once (tick
// replay) or at a price the market is not at (candle replay). The market-side
// rule of an open position's stop refuses it with its own message.
bool TradingWorkspace::move_trade_stop_to_breakeven(const std::string& trade_id) {
    if (!ports_.challenge->operation_allowed("MODIFY_SL_TP")) return false;
    set_active_trade(trade_id);
    const TradePtr trade = positions_->find_open_trade(trade_id);
    if (!trade) {
        show_status_message("No open trade available");
        return false;
    }
    std::optional<instruments::PriceInput> market;
    if (const auto snapshot = current_replay_market_snapshot()) {
        try {
            market = engines_.spread->exit_price(trade->direction, snapshot->prices());
        } catch (const std::exception&) {
            market.reset();
        }
    }
    const auto validation = trading::validate_open_position_protective_level(
        trade->direction, instruments::PriceInput(trade->entry_price), market, "sl",
        instruments::PriceInput(trade->entry_price));
    if (!validation.accepted) {
        show_status_message(validation.reason);
        return false;
    }
    const TradePtr updated = positions_->update_stop_loss(trade->entry_price, trade_id);
    if (!updated) {
        show_status_message("No open trade available");
        return false;
    }
    render_trading_panel_live(updated.get());
    refresh_trade_engine(false);
    show_status_message("Stop Loss moved to breakeven");
    return true;
}

bool TradingWorkspace::delete_live_trade_level(const std::string& trade_id, std::string_view level) {
    return modify_position_level_by_id(trade_id, level, std::nullopt) != nullptr;
}

void TradingWorkspace::show_trade_properties(const trading::Trade& trade) {
    const auto price_or_nothing = [this](std::optional<double> price) {
        return price ? format_price(*price) : std::string();
    };
    const std::string text =
        "Direction: " + trade.direction + "\nEntry Time: " + format_trade_time(storage::TimeValue(trade.entry_time)) +
        "\nEntry Price: " + format_price(trade.entry_price) + "\nPosition Size: " + core::format_fixed(trade.lot_size, 2) +
        "\nStop Loss: " + price_or_nothing(trade.stop_loss) + "\nTake Profit: " + price_or_nothing(trade.take_profit) +
        "\nFloating P/L: " + format_money(trade.profit) + "\nStatus: " + trade.status + "\nOrder Number: " +
        (trade.visible_trade_id.empty() ? std::string(UNASSIGNED_ORDER_NUMBER) : trade.visible_trade_id);
    ports_.prompts->information("Trade Properties", text);
}

void TradingWorkspace::update_trading_panel_for_trade(const trading::Trade* trade,
                                                      const trading::LiveTradeEditSession* preview_session) {
    render_trading_panel_live(trade, preview_session);
}

// ---- keys -------------------------------------------------------------------------------------

bool TradingWorkspace::workspace_chart_key_pressed(int key, bool control) {
    const bool escape = key == Qt::Key_Escape;
    const bool placing = placement_is_live(placement_mode_);
    if (escape && chart_trade_interaction_.active()) {
        clear_chart_trade_interaction("escape");
        exit_placement_mode();
        show_status_message("Chart modification cancelled");
        return true;
    }
    if (escape && placing) {
        cancel_placement();
        return true;
    }
    if (placing) return false;
    DrawingToolsPort& drawing = *ports_.drawing_tools;
    if (escape && drawing.handle_escape()) return true;
    if (escape && drawing.has_selection()) {
        drawing.deselect_all();
        if (TradingChartPort* c = chart()) c->update();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && drawing.path_in_creation()) return drawing.finish_path();
    if (control) {
        switch (key) {
            case Qt::Key_Z:
                if (drawing.undo()) return true;
                break;
            case Qt::Key_Y:
                if (drawing.redo()) return true;
                break;
            case Qt::Key_C:
                if (drawing.copy_selection()) return true;
                break;
            case Qt::Key_V:
                if (drawing.paste()) return true;
                break;
            case Qt::Key_D:
                if (drawing.duplicate_selection()) return true;
                break;
            default:
                break;
        }
    }
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && drawing.has_selection()) {
        drawing.delete_selection();
        if (TradingChartPort* c = chart()) c->update();
        return true;
    }
    switch (key) {
        case Qt::Key_Right:
            ports_.replay_commands->next_candle();
            return true;
        case Qt::Key_Left:
            return true;
        case Qt::Key_Home:
            ports_.replay_commands->go_home();
            return true;
        case Qt::Key_End:
            ports_.replay_commands->go_end();
            return true;
        case Qt::Key_Space:
            ports_.replay_commands->toggle_play_pause();
            return true;
        default:
            return false;
    }
}

}  // namespace tav::trading_ui
