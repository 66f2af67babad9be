// app/ShellTradingWorkspace.cpp
#include "app/ShellTradingWorkspace.hpp"

#include <QCursor>

#include <algorithm>
#include <cmath>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/WorkspaceNews.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "core/EnumText.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading_ui/TradingPanelBinding.hpp"

namespace tav::app {

// --- the chart -------------------------------------------------------------------------------

void OVTTradingChartPort::set_price_precision(int precision) {
    precision_ = precision;
    if (chart_) {
        chart_->set_price_precision(static_cast<double>(precision));
    }
}

int OVTTradingChartPort::price_precision() const { return chart_ ? chart_->model.price_precision() : precision_; }

void OVTTradingChartPort::set_trade_overlays(const std::vector<ovt_engine::TradeOverlay>& overlays) {
    if (chart_) {
        chart_->set_trade_overlays(overlays);
    }
}

void OVTTradingChartPort::set_pending_order_overlays(const std::vector<trading::PendingOrderChartProjection>& orders) {
    if (!chart_) {
        return;
    }
    std::vector<ovt_engine::PendingOrderOverlayRecord> overlays;
    overlays.reserve(orders.size());
    for (const trading::PendingOrderChartProjection& order : orders) {
        ovt_engine::PendingOrderOverlayRecord record;
        record.order_id = order.order_id;
        record.label = order.label;
        record.entry_price = order.entry_price;
        record.lot_size = order.lot_size;
        record.stop_loss = order.stop_loss;
        record.take_profit = order.take_profit;
        record.visible = order.visible;
        record.editing = order.editing;
        record.editing_level = order.editing_level;
        record.selection_state = order.selection_state;
        overlays.push_back(std::move(record));
    }
    chart_->set_pending_order_overlays(std::move(overlays));
}

void OVTTradingChartPort::set_draft_stop_loss(std::optional<double> price) {
    if (chart_) {
        chart_->set_draft_stop_loss(price);
    }
}

void OVTTradingChartPort::set_draft_take_profit(std::optional<double> price) {
    if (chart_) {
        chart_->set_draft_take_profit(price);
    }
}

std::optional<trading_ui::ChartPriceRange> OVTTradingChartPort::view_price_range() const {
    if (!chart_) {
        return std::nullopt;
    }
    const auto range = chart_->viewRange();
    const double minimum = range.y.first;
    const double maximum = range.y.second;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || maximum <= minimum) {
        return std::nullopt;
    }
    return trading_ui::ChartPriceRange{minimum, maximum};
}

double OVTTradingChartPort::plot_height() const {
    return chart_ ? static_cast<double>(chart_->viewport_state.plot_height()) : 0.0;
}

std::string OVTTradingChartPort::viewport_policy() const {
    if (!chart_ || !chart_->viewport_controller) {
        return {};
    }
    return std::string(core::enum_text(chart_->viewport_controller->policy()));
}

QImage OVTTradingChartPort::grab() { return chart_ ? chart_->grab().toImage() : QImage(); }

void OVTTradingChartPort::update() {
    if (chart_) {
        chart_->update();
    }
}

void OVTTradingChartPort::set_placement_cursor(bool cross) {
    if (!chart_) {
        return;
    }
    if (cross) {
        chart_->setCursor(Qt::CrossCursor);
    } else {
        chart_->unsetCursor();
    }
}

void OVTTradingChartPort::take_keyboard_focus() {
    if (chart_) {
        chart_->setFocus(Qt::OtherFocusReason);
    }
}

std::optional<double> OVTTradingChartPort::price_under_mouse() const {
    if (!chart_ || !chart_->underMouse()) {
        return std::nullopt;
    }
    const double price = chart_->price_at_widget_point(QPointF(chart_->mapFromGlobal(QCursor::pos())));
    if (!std::isfinite(price)) {
        return std::nullopt;
    }
    return price;
}

// --- the replay --------------------------------------------------------------------------------

bool ShellReplayView::tick_replay_active() const { return runtime_->tick_replay_running(); }

std::optional<trading_ui::ReplayTickQuote> ShellReplayView::current_tick() const {
    if (!tick_replay_active()) {
        return std::nullopt;
    }
    const std::optional<storage::Tick> tick = runtime_->tick_replay->tick_replay_current_tick();
    if (!tick) {
        return std::nullopt;
    }
    trading_ui::ReplayTickQuote quote;
    quote.time = std::chrono::floor<core::Microseconds>(tick->timestamp());
    quote.bid = tick->bid();
    quote.ask = tick->ask();
    quote.mid = tick->mid();
    if (!std::isnan(tick->volume())) {
        quote.volume = tick->volume();
    }
    return quote;
}

std::optional<core::CandleRow> ShellReplayView::cursor_candle() const {
    const replay::CandleReplayContext& context = *runtime_->candle_context;
    const std::size_t length = context.source_length();
    const std::size_t revealed = std::min(runtime_->candle_step->source_cursor_bar(), length);
    if (!context.source || revealed == 0) {
        return std::nullopt;
    }
    return context.source->row(revealed - 1);
}

std::string ShellReplayView::current_timeframe() const { return runtime_->timeframe_manager.current_timeframe(); }

std::string ShellReplayView::dataset_symbol() const { return runtime_->candle_context->symbol; }

std::optional<core::UtcTime> ShellReplayView::session_reference_time() const {
    if (auto time = runtime_->current_session_reference_datetime()) {
        return time;
    }
    return configured_start_;
}

bool ShellReplayView::replay_engine_available() const {
    if (runtime_->replay_shell->is_tick_replay_mode()) {
        return runtime_->tick_replay->tick_replay_engine() != nullptr;
    }
    return runtime_->candle_context->source_length() > 0;
}

void ShellReplayCommands::pause() { runtime_->replay_application_controller().pause(); }

void ShellReplayCommands::sync_replay_controls() { runtime_->sync_replay_controls(); }

void ShellReplayCommands::update_view() { runtime_->replay_controls->update_view(false, false); }

void ShellReplayCommands::next_candle() { runtime_->replay_shell->next_candle(); }

void ShellReplayCommands::go_home() { runtime_->replay_shell->replay_home(); }

void ShellReplayCommands::go_end() { runtime_->replay_shell->replay_end(); }

void ShellReplayCommands::toggle_play_pause() { runtime_->replay_shell->toggle_replay_from_panel(); }

// --- the window ----------------------------------------------------------------------------------

void ShellWorkspaceServices::set_window(ReplayWorkspaceWindow* window) { window_ = window; }

void ShellWorkspaceServices::show_status_message(const std::string& message, int /*timeout_ms*/) {
    if (window_) {
        window_->show_status_message(message);
    }
}

trading_ui::WorkspaceConfig ShellWorkspaceServices::config() const {
    trading_ui::WorkspaceConfig config;
    config.symbol = config_.symbol;
    config.timeframe = config_.timeframe;
    config.replay_timezone = config_.replay_timezone.empty() ? std::string("UTC") : config_.replay_timezone;
    config.news_enabled = config_.news_enabled;
    return config;
}

trading_ui::ControlPanelPort* ShellWorkspaceServices::control_panel() {
    if (!window_) {
        return nullptr;
    }
    auto* panel = dynamic_cast<WorkspaceTradingPanel*>(window_->control_panel_widget());
    return panel != nullptr ? &panel->panel() : nullptr;
}

// --- the bundle -------------------------------------------------------------------------------------

ShellTradingWorkspace::ShellTradingWorkspace(ShellReplayRuntime& runtime, trading_ui::TradingWorkspaceEngines engines,
                                             const setup::SimulationConfig& config,
                                             const std::filesystem::path& workspace_folder,
                                             const std::filesystem::path& journal_folder,
                                             std::shared_ptr<trading::TradeEngineAdapter> adapter)
    : view_(runtime), commands_(runtime), prompts_(std::make_unique<trading_ui::QtUserPrompts>()) {
    view_.set_configured_start(runtime.current_session_reference_datetime());
    services_.set_config(config);
    services_.set_workspace_directory(workspace_folder);
    trading_ui::TradingWorkspacePorts ports;
    ports.chart = &chart_;
    ports.replay_view = &view_;
    ports.replay_commands = &commands_;
    ports.services = &services_;
    ports.prompts = prompts_.get();
    ports.pending_modify = &pending_modify_;
    ports.reports = &reports_;
    ports.news = runtime.news();
    ports.challenge = &challenge_gate_;
    // A new simulation starts its history empty; every recorded close rewrites the file.
    auto history = std::make_shared<trading::TradeHistoryManager>(journal_folder / "history.json", false);
    workspace_ = adapter ? std::make_unique<trading_ui::TradingWorkspace>(ports, std::move(engines),
                                                                          std::move(history), std::move(adapter))
                         : std::make_unique<trading_ui::TradingWorkspace>(ports, std::move(engines),
                                                                          std::move(history));
    workspace_->set_current_mode(config.mode.empty() ? std::string(trading_ui::TRADING_MODE_TRAINING) : config.mode);
    workspace_->reset_simulation(config.initial_balance.to_double(), config.account_currency);
}

void ShellTradingWorkspace::attach_window(ReplayWorkspaceWindow* window, ovt_engine::OVTChartWidget* chart) {
    services_.set_window(window);
    chart_.set_chart(chart);
    // The draft-order card lives on the chart, so it goes with it.
    trading_ui::DraftOrderCard* card = chart != nullptr ? new trading_ui::DraftOrderCard(chart) : nullptr;
    if (card != nullptr) trading_ui::bind_draft_card_actions(*card, *workspace_);
    services_.set_draft_order_card(card);
    // The prompts' dialogs belong to the window; the workspace keeps the prompts object.
    *prompts_ = trading_ui::QtUserPrompts(window);
    pending_modify_.set_parent(window);
}

WorkspaceTradingPanelOptions shell_trading_panel_options(ShellReplayRuntime& runtime) {
    ShellReplayRuntime* target = &runtime;
    WorkspaceTradingPanelOptions options;
    trading_ui::ControlPanelActions& actions = options.actions;
    actions.toggle_replay = [target] { target->replay_shell->toggle_replay_from_panel(); };
    actions.stop_replay = [target] { target->replay_application_controller().stop(); };
    actions.previous_bar = [target] { target->replay_shell->previous_candle(); };
    actions.next_bar = [target] { target->replay_shell->next_candle(); };
    actions.next_tick = [target] { (void)target->replay_application_controller().next_tick(); };
    actions.change_speed = [target](const std::string& text) { (void)target->replay_shell->change_replay_speed(text); };
    actions.change_timeframe = [target](const std::string& timeframe) {
        target->change_workspace_timeframe(timeframe);
    };
    if (ShellTradingWorkspace* trading = runtime.trading()) {
        trading_ui::bind_ticket_sizing_actions(actions, trading->workspace());
        trading_ui::bind_order_flow_actions(actions, trading->workspace());
    }
    options.tick_replay_active = [target] { return target->replay_shell->is_tick_replay_mode(); };
    if (auto timeframe = runtime.current_timeframe()) {
        options.current_timeframe = *timeframe;
    }
    if (runtime.replay_playback_coordinator->is_max_speed()) {
        options.current_speed = replay::ReplaySpeedPreset::MAX;
    } else {
        options.current_speed = std::int64_t{runtime.replay_playback_coordinator->numeric_speed()};
    }
    return options;
}

}  // namespace tav::app
