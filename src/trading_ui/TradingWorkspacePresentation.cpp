// trading_ui/TradingWorkspacePresentation.cpp — the active trade, account
// summaries, closed-trade recording, protective level edits, screenshots,
// the trade review and the formatters.
#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <span>

#include "core/FileNames.hpp"
#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "core/TimeFormat.hpp"
#include "instruments/price_text.hpp"
#include "trading/TradeLevelMetrics.hpp"
#include "trading/orders/position_actions.hpp"
#include "trading/trade_cost_reconciliation.hpp"
#include "trading_ui/TradingWorkspace.hpp"
#include "trading_ui/pending_modification_trace.hpp"

namespace tav::trading_ui {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

//! "20240102T030405123456Z" for a name that must not repeat.
std::string utc_stamp() {
    const auto now = std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now());
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto micros = (now - seconds).count();
    std::string text = core::format_time("%Y%m%dT%H%M%S", core::LocalTime{seconds.time_since_epoch()});
    std::string fraction = std::to_string(micros);
    text += std::string(6 - std::min<std::size_t>(6, fraction.size()), '0') + fraction + "Z";
    return text;
}

}  // namespace

// ---- active trade ---------------------------------------------------------------------

void TradingWorkspace::set_active_trade(const std::optional<std::string>& trade_id) {
    TradePtr trade = trade_id ? positions_->find_open_trade(*trade_id) : nullptr;
    active_trade_id_ = trade ? trade_id : std::nullopt;
    if (TerminalPort* term = terminal()) term->set_active_trade_id(active_trade_id_);
    if (trade) {
        render_trading_panel_live(trade.get());
    }
    refresh_trade_overlays();
}

TradePtr TradingWorkspace::active_trade_or_latest() const {
    if (active_trade_id_) {
        if (auto trade = positions_->find_open_trade(*active_trade_id_)) return trade;
    }
    return positions_->get_open_position();
}

void TradingWorkspace::sync_active_trade_after_position_change(const std::optional<std::string>& preferred_trade_id) {
    if (preferred_trade_id && positions_->find_open_trade(*preferred_trade_id)) {
        set_active_trade(preferred_trade_id);
        return;
    }
    const auto open = positions_->open_positions_view();
    set_active_trade(open.empty() ? std::nullopt : std::optional(open.back()->trade_id));
}

// ---- snapshots and projections --------------------------------------------------------------

trading::MarginSnapshot TradingWorkspace::current_margin_snapshot(
    const std::optional<std::vector<TradePtr>>& open_trades) const {
    const std::vector<TradePtr> all = open_trades ? *open_trades : positions_->get_open_positions();
    return engines_.margin->account_snapshot(*account_, all, current_trade_symbol());
}

std::string TradingWorkspace::account_currency() const {
    const auto& currency = account_->account_currency();
    if (!currency || currency->empty()) return "USD";
    std::string upper = *currency;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

namespace {

void workspace_add_position_costs(trading::TradeCostReconciliationResult& totals, const std::shared_ptr<trading::Trade>& trade) {
    const trading::TradeCostReconciliationResult own =
        trading::reconcile_position_costs(std::span<const std::shared_ptr<trading::Trade>>(&trade, 1));
    totals.total_charges += own.total_charges;
    totals.total_commission += own.total_commission;
    totals.total_taxes += own.total_taxes;
    totals.total_financing += own.total_financing;
}

}  // namespace

trading::TradeCostReconciliationResult TradingWorkspace::reconciled_trade_costs() const {
    // The same totals as reconcile_position_costs over the book: a closed
    // position's costs are final, so each is added once.
    const std::span<const TradePtr> trades = positions_->trades_view();
    ClosedCostTotals& cache = closed_costs_;
    if (trades.size() < cache.seen ||
        (cache.seen > 0 && (trades.front().get() != cache.first || trades[cache.seen - 1].get() != cache.last))) {
        cache = ClosedCostTotals{};
    }
    for (std::size_t i = cache.seen; i < trades.size(); ++i) {
        if (!trades[i]) continue;
        if (trades[i]->is_open()) {
            cache.open.push_back(i);
        } else {
            workspace_add_position_costs(cache.closed, trades[i]);
        }
    }
    cache.seen = trades.size();
    cache.first = trades.empty() ? nullptr : trades.front().get();
    cache.last = trades.empty() ? nullptr : trades.back().get();
    std::erase_if(cache.open, [&](std::size_t i) {
        if (trades[i]->is_open()) return false;
        workspace_add_position_costs(cache.closed, trades[i]);
        return true;
    });
    trading::TradeCostReconciliationResult out = cache.closed;
    for (const std::size_t i : cache.open) workspace_add_position_costs(out, trades[i]);
    out.total_cost = out.total_charges + out.total_taxes + out.total_financing;
    return out;
}

TerminalAccountSummary TradingWorkspace::current_terminal_account_summary(
    const std::optional<trading::MarginSnapshot>& current_margin) const {
    const auto margin = current_margin ? *current_margin : current_margin_snapshot();
    TerminalAccountSummary summary;
    summary.current_pnl = account_->floating_pnl();
    summary.unrealized_pl = account_->floating_pnl();
    summary.realized_pl = account_->closed_pnl();
    summary.balance = account_->balance();
    summary.equity = margin.equity;
    summary.risk_percent = draft_order_.risk_percent;
    summary.used_margin = margin.used_margin;
    summary.free_margin = margin.free_margin;
    summary.margin_level = margin.margin_level;
    summary.total_costs = reconciled_trade_costs().total_cost.to_string();
    summary.account_currency = account_currency();
    summary.open_position_count = positions_->open_position_count();
    summary.pending_order_count = pending_orders_.pending().size();
    return summary;
}

SessionStatistics TradingWorkspace::current_session_statistics(const std::vector<trading::TradeRecord>& history) const {
    SessionStatistics stats;
    double rr_sum = 0.0;
    for (const auto& record : history) {
        if (!session_trade_ids_.contains(record.trade_id)) continue;
        ++stats.trades_today;
        if (record.profit_loss > 0.0) ++stats.wins_today;
        if (record.profit_loss < 0.0) ++stats.losses_today;
        stats.todays_net_profit += record.profit_loss;
        rr_sum += record.rr_achieved;
    }
    if (stats.trades_today > 0) {
        const auto n = static_cast<double>(stats.trades_today);
        stats.todays_win_rate = static_cast<double>(stats.wins_today) / n * 100.0;
        stats.todays_average_rr = rr_sum / n;
    }
    return stats;
}

instruments::TradeUiProjection TradingWorkspace::current_trade_ui_projection(
    const std::optional<trading::MarginSnapshot>& margin_snapshot) const {
    const auto margin = margin_snapshot ? *margin_snapshot : current_margin_snapshot();
    instruments::TradeUiAccountFigures figures;
    figures.account_currency = account_currency();
    figures.leverage = static_cast<double>(engines_.leverage->current_leverage());
    figures.margin = core::Decimal::from_double(std::isfinite(margin.used_margin) ? margin.used_margin : 0.0);
    figures.available_capital = core::Decimal::from_double(std::isfinite(margin.free_margin) ? margin.free_margin : 0.0);
    return instruments::TradeUiProjection::from_metadata(adapter_->instrument(), adapter_->trading_product(), figures);
}

std::optional<instruments::TradeUiProjection> TradingWorkspace::apply_trade_ui_projection(
    const std::optional<trading::MarginSnapshot>& margin_snapshot) {
    if (!ports_.services->has_window()) return std::nullopt;
    auto projection = current_trade_ui_projection(margin_snapshot);
    if (TradingChartPort* c = chart()) c->set_price_precision(projection.price_precision());
    // Risk sizing counts lots: any other quantity unit trades a fixed size.
    const bool lot_sizing = adapter_->instrument().quantity_unit() == instruments::QuantityUnit::LOT;
    if (!lot_sizing && draft_order_.sizing_mode == trading::SIZING_MODE_RISK) {
        draft_order_.sizing_mode = std::string(trading::SIZING_MODE_FIXED);
        draft_order_.fixed_lots = std::max(projection.quantity_minimum, draft_order_.fixed_lots);
    }
    if (ControlPanelPort* panel = control_panel(); panel && panel->trade_ui_projection() != projection) {
        panel->set_trade_ui_projection(projection);
        panel->block_sizing_signals(true);
        panel->set_risk_sizing_enabled(lot_sizing);
        panel->set_risk_sizing_checked(lot_sizing && draft_order_.sizing_mode == trading::SIZING_MODE_RISK);
        panel->block_sizing_signals(false);
        apply_sizing_control_state();
    }
    if (TerminalPort* term = terminal()) {
        if (term->trade_ui_projection() != projection) term->set_trade_ui_projection(projection);
    }
    if (DraftOrderCardPort* card = draft_order_card()) card->set_trade_ui_projection(projection);
    return projection;
}

std::string TradingWorkspace::close_reason_for_exit(const trading::Trade& trade) {
    if (!trade.close_price) return std::string(trading::CLOSE_REASON_MANUAL);
    const double price = *trade.close_price;
    if (trade.stop_loss && std::fabs(price - *trade.stop_loss) < 1e-10) {
        return std::string(trading::CLOSE_REASON_STOP_LOSS);
    }
    if (trade.take_profit && std::fabs(price - *trade.take_profit) < 1e-10) {
        return std::string(trading::CLOSE_REASON_TAKE_PROFIT);
    }
    return std::string(trading::CLOSE_REASON_MANUAL);
}

// ---- commands --------------------------------------------------------------------------------

std::optional<trading::TradeRecord> TradingWorkspace::record_closed_trade(trading::Trade& trade,
                                                                         std::string_view close_reason) {
    if (!history_) return std::nullopt;
    std::string timeframe = ports_.replay_view->current_timeframe();
    if (ports_.services->has_window()) timeframe = ports_.services->config().timeframe;
    auto record = history_->record_closed_trade(trade, current_trade_symbol(), timeframe, close_reason,
                                                account_->starting_balance());
    if (!record) return std::nullopt;
    add_session_trade_id(record->trade_id);
    ports_.journal->create_for_trade(*record);
    // A batch writes the history once at its end and reports after it.
    if (!batch_closing_) report_history_save_failure();
    return record;
}

void TradingWorkspace::report_history_save_failure() {
    if (history_ && history_->last_save_error()) show_status_message(std::string(HISTORY_SAVE_FAILED_MESSAGE));
}

TradePtr TradingWorkspace::modify_position_level_by_id(const std::string& trade_id, std::string_view field,
                                                       std::optional<double> value, bool refresh) {
    if (!ports_.challenge->operation_allowed("MODIFY_SL_TP")) return nullptr;
    if (field != "sl" && field != "tp") return nullptr;
    set_active_trade(trade_id);
    const TradePtr trade = positions_->find_open_trade(trade_id);
    if (!trade) {
        show_status_message(std::string(POSITION_UNAVAILABLE_MESSAGE));
        clear_chart_trade_interaction("position_unavailable", false);
        if (refresh) refresh_trade_engine(true);
        return nullptr;
    }
    const std::string label = field == "sl" ? "Stop Loss" : "Take Profit";
    const auto refuse = [&](const std::string& message) -> TradePtr {
        show_status_message(message);
        clear_chart_trade_interaction("invalid_position_level", false);
        if (refresh) refresh_trade_engine(false);
        return nullptr;
    };
    if (value) {
        double price = 0.0;
        try {
            price = validated_ui_price(*value, label);
        } catch (const core::ValueError& error) {
            return refuse(error.what());
        }
        trading::PositionProtectiveLevelValidation validation;
        if (field == "sl") {
            std::optional<instruments::PriceInput> market;
            if (const auto snapshot = current_replay_market_snapshot()) {
                try {
                    market = engines_.spread->exit_price(trade->direction, snapshot->prices());
                } catch (const std::exception&) {
                    market.reset();
                }
            }
            validation = trading::validate_open_position_protective_level(trade->direction, trade->entry_price, market,
                                                                          "sl", instruments::PriceInput(price));
        } else {
            validation = trading::validate_position_protective_level(trade->direction, trade->entry_price, "tp",
                                                                     instruments::PriceInput(price));
        }
        if (!validation.accepted) return refuse(validation.reason);
        value = price;
    }
    const TradePtr updated =
        field == "sl" ? positions_->update_stop_loss(value, trade_id) : positions_->update_take_profit(value, trade_id);
    if (!updated) {
        show_status_message("Unable to modify " + label);
        if (refresh) refresh_trade_engine(false);
        return nullptr;
    }
    render_trading_panel_live(updated.get());
    if (refresh) refresh_trade_engine(false);
    return updated;
}

void TradingWorkspace::journal_entry_edited(const std::string& trade_id, const std::string& field,
                                            const std::string& value) {
    ports_.journal->update_entry(trade_id, field, value);
    refresh_terminal_panel();
}

// Screenshot names come from saved order numbers, which a saved simulation
// can carry as any text. Only an all-digit number is used; anything else is
// "Unassigned" with a UTC stamp, so captures without a number never replace
// each other. The name is sanitised and the resolved file must sit directly
// in the Screenshots folder. A picture that could not be written is reported
// as such and its path is not stored.
std::optional<std::filesystem::path> TradingWorkspace::capture_trade_screenshot(const std::string& trade_id) {
    TradingChartPort* c = chart();
    if (!c) return std::nullopt;
    try {
        const std::filesystem::path folder = ports_.services->workspace_directory() / "Screenshots";
        std::filesystem::create_directories(folder);
        std::string number;
        if (history_) {
            if (const auto record = history_->find(trade_id)) number = record->order_number();
        }
        const std::string stem =
            all_digits(number) ? "order_" + number : "order_" + std::string(UNASSIGNED_ORDER_NUMBER) + "_" + utc_stamp();
        const std::filesystem::path target = folder / core::sanitize_filename(stem + ".png", "_");
        const auto canonical_folder = std::filesystem::weakly_canonical(folder);
        if (std::filesystem::weakly_canonical(target).parent_path() != canonical_folder) {
            throw core::ValueError("Screenshot path leaves the Screenshots folder.");
        }
        const QImage image = c->grab();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG")) {
            throw core::ValueError("The chart image could not be encoded.");
        }
        core::publish_bytes_atomically(
            target, std::span(reinterpret_cast<const std::byte*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
        ports_.journal->update_screenshot(trade_id, target.string());
        refresh_terminal_panel();
        show_status_message("Screenshot saved: " + target.string());
        return target;
    } catch (const std::exception& error) {
        core::get_logger("trading_ui.workspace")->error("Screenshot capture failed: {}", error.what());
        show_status_message("Screenshot could not be saved");
        ports_.prompts->warning("Screenshot Failed", std::string("The screenshot could not be saved.\n") + error.what());
        return std::nullopt;
    }
}

std::optional<TradeReviewContent> TradingWorkspace::trade_review_content(const std::string& trade_id) const {
    const auto entry = ports_.journal->find(trade_id);
    if (!entry) return std::nullopt;
    const std::optional<trading::TradeRecord> record = history_ ? history_->find(trade_id) : std::nullopt;
    TradeReviewContent content;
    std::error_code ignored;
    if (!entry->screenshot_path.empty() && std::filesystem::exists(entry->screenshot_path, ignored)) {
        content.screenshot_path = entry->screenshot_path;
    }
    const std::string number = record && !record->order_number().empty() ? record->order_number()
                                                                         : std::string(UNASSIGNED_ORDER_NUMBER);
    auto& lines = content.detail_lines;
    lines.push_back("Order Number: " + number);
    lines.push_back("Direction: " + entry->direction);
    lines.push_back("Profit/Loss: " + format_money(entry->profit_loss));
    lines.push_back("RR: " + trading::r_multiple_digits(entry->rr));
    lines.push_back("Setup Tag: " + entry->setup_tag);
    lines.push_back("Mistake Tag: " + entry->mistake_tag);
    if (record) {
        lines.push_back("Entry Price: " + core::format_fixed(record->entry_price, 5));
        lines.push_back("Exit Price: " + core::format_fixed(record->exit_price, 5));
    }
    lines.push_back("Notes: " + entry->notes);
    return content;
}

void TradingWorkspace::open_trade_review(const std::string& trade_id) {
    if (const auto content = trade_review_content(trade_id)) ports_.prompts->show_trade_review(*content);
}

std::optional<trading::ChartTradeDragState> TradingWorkspace::clear_chart_trade_interaction(std::string_view reason,
                                                                                           bool refresh) {
    const core::Json trace_values{{"function", "clear_chart_trade_interaction"}, {"reason", std::string(reason)}};
    if (pending_order_modification_session_) {
        trace_pending_modification(*this, "MOD_SESSION_CLEANUP_START", nullptr, nullptr, trace_values);
    }
    auto previous = chart_trade_interaction_.clear(reason);
    // A pending-order drag ends with it: the order may trigger again and its session closes.
    if (pending_order_drag_key_) pending_orders_.end_modification(*pending_order_drag_key_);
    if (pending_order_modification_session_) {
        pending_order_modification_session_->close();
        pending_order_modification_session_.reset();
        trace_pending_modification(*this, "MOD_SESSION_CLEANUP_END", nullptr, nullptr, trace_values);
    }
    pending_order_drag_key_.reset();
    pending_order_drag_level_.reset();
    pending_order_drag_original_price_.reset();
    if (pending_order_live_edit_) {
        pending_order_live_edit_ = false;
        if (TradingChartPort* c = chart()) c->set_placement_cursor(false);
    }
    live_trade_drag_key_.reset();
    level_press_.reset();
    if (live_trade_edit_session_) {
        live_trade_edit_session_->cancel();
        live_trade_edit_session_.reset();
    }
    if (pending_line_manager_) pending_line_manager_->cancel_drag();
    if (refresh) {
        clear_live_trade_preview(false);
        refresh_trade_overlays();
        refresh_pending_order_visuals();
    }
    return previous;
}

// ---- chart visuals --------------------------------------------------------------------------

void TradingWorkspace::refresh_trade_lines() { refresh_trade_overlays(); }

void TradingWorkspace::refresh_trade_overlays() {
    const auto& overlays = trade_overlay_manager_.sync_open_trades(
        positions_->get_open_positions(), live_trade_edit_session_ ? &*live_trade_edit_session_ : nullptr);
    // The chart compares the records with the ones it holds and repaints only on a change.
    if (TradingChartPort* c = chart()) c->set_trade_overlays(overlays);
}

void TradingWorkspace::refresh_pending_order_visuals() {
    TradingChartPort* c = chart();
    if (!c) return;
    std::vector<trading::PendingOrderChartProjection> projections;
    for (const auto& overlay : pending_orders_.overlays()) {
        trading::PendingOrderChartProjection p;
        p.order_id = overlay.order_id;
        p.label = overlay.label;
        p.entry_price = overlay.entry_price;
        p.lot_size = overlay.lot_size;
        p.stop_loss = overlay.stop_loss;
        p.take_profit = overlay.take_profit;
        p.visible = overlay.visible;
        projections.push_back(std::move(p));
    }
    const auto& state = chart_trade_interaction_.state();
    const auto candidate = chart_trade_interaction_.candidate_price();
    if (chart_trade_interaction_.active() && state &&
        state->identity.object_type() == trading::ChartTradeObjectType::PENDING_ORDER && candidate) {
        const std::string level = state->identity.level_type() == trading::ChartTradeLevelType::ENTRY       ? "entry"
                                  : state->identity.level_type() == trading::ChartTradeLevelType::STOP_LOSS ? "sl"
                                                                                                            : "tp";
        for (auto& p : projections) {
            if (p.order_id != state->identity.object_id()) continue;
            const double price = candidate->to_double();
            if (level == "entry") p.entry_price = price;
            if (level == "sl") p.stop_loss = price;
            if (level == "tp") p.take_profit = price;
            p.editing = true;
            p.editing_level = level;
        }
    }
    c->set_pending_order_overlays(projections);
}

// ---- formatting -----------------------------------------------------------------------------

std::string TradingWorkspace::format_money(double value) const {
    return instruments::format_account_money(value, account_currency());
}

std::string TradingWorkspace::format_margin_level(double value) {
    if (std::isinf(value)) return "∞";
    return core::format_grouped(value, 2) + "%";
}

std::string TradingWorkspace::format_price(double value) const { return current_price_presentation().format(value); }

const instruments::PricePresentation& TradingWorkspace::current_price_presentation() const {
    return adapter_->price_presentation();
}

std::string trading_panel_news_impact_style(std::string_view impact) {
    std::string lower(impact);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "high") return "#FF4D4D";
    if (lower == "medium") return "#FFD54A";
    return "#FFFFFF";
}

}  // namespace tav::trading_ui
