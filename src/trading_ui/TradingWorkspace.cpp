// trading_ui/TradingWorkspace.cpp — state, binding and the replay snapshot.
#include "trading_ui/TradingWorkspace.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>

#include "core/Log.hpp"

namespace tav::trading_ui {

TradingWorkspaceEngines TradingWorkspaceEngines::make_default() {
    TradingWorkspaceEngines engines;
    engines.leverage = std::make_shared<trading::LeverageEngine>(100);
    engines.margin = std::make_shared<trading::MarginEngine>(*engines.leverage, 100000.0, std::nullopt, std::nullopt,
                                                             std::nullopt, "USD");
    engines.stop_out = std::make_shared<trading::StopOutEngine>(*engines.margin, 100.0, 50.0);
    engines.commission = std::make_shared<trading::CommissionEngine>();
    engines.swap = std::make_shared<trading::SwapEngine>();
    engines.spread = std::make_shared<trading::SpreadEngine>();
    engines.slippage = std::make_shared<trading::SlippageEngine>();
    return engines;
}

TradingWorkspace::TradingWorkspace(TradingWorkspacePorts ports, TradingWorkspaceEngines engines,
                                   std::shared_ptr<trading::TradeHistoryManager> history,
                                   trading::TradeEngineAdapterOptions adapter_options)
    : ports_(ports),
      engines_(std::move(engines)),
      history_(std::move(history)),
      account_(std::make_unique<trading::AccountManager>()),
      positions_(std::make_unique<trading::PositionManager>(*account_)),
      trade_id_generator_(std::make_shared<trading::TradeIdGenerator>()) {
    complete_ports_and_engines();
    adapter_options.trade_id_generator = trade_id_generator_;
    adapter_ = std::make_shared<trading::TradeEngineAdapter>(*positions_, *account_, std::move(adapter_options));
    bound_account_ = account_.get();
    bound_positions_ = positions_.get();
    bind_trade_adapter();
}

TradingWorkspace::TradingWorkspace(TradingWorkspacePorts ports, TradingWorkspaceEngines engines,
                                   std::shared_ptr<trading::TradeHistoryManager> history,
                                   std::shared_ptr<trading::TradeEngineAdapter> shared_adapter)
    : ports_(ports),
      engines_(std::move(engines)),
      history_(std::move(history)),
      account_(std::make_unique<trading::AccountManager>()),
      positions_(std::make_unique<trading::PositionManager>(*account_)),
      adapter_(std::move(shared_adapter)),
      shared_adapter_(true),
      trade_id_generator_(std::make_shared<trading::TradeIdGenerator>()) {
    if (!adapter_) throw std::invalid_argument("A trading workspace needs the adapter it trades through.");
    complete_ports_and_engines();
    // Nothing of the simulation before (its book, instrument, cached spreads,
    // swap gate) carries over into this one.
    adapter_->begin_session(*positions_, *account_);
    bound_account_ = account_.get();
    bound_positions_ = positions_.get();
    bind_trade_adapter();
}

TradingWorkspace::~TradingWorkspace() {
    if (shared_adapter_) {
        // The adapter outlives this workspace: it must not keep reading it.
        adapter_->set_snapshot_provider({});
        adapter_->set_margin_engine(engines_.margin, {});
    }
}

void TradingWorkspace::complete_ports_and_engines() {
    if (!ports_.replay_view) ports_.replay_view = &null_replay_view_;
    if (!ports_.replay_commands) ports_.replay_commands = &null_replay_commands_;
    if (!ports_.services) ports_.services = &null_services_;
    if (!ports_.journal) ports_.journal = &null_journal_;
    if (!ports_.challenge) ports_.challenge = &no_challenge_;
    if (!ports_.news) ports_.news = &no_news_;
    if (!ports_.drawing_tools) ports_.drawing_tools = &no_drawing_tools_;
    if (!ports_.prompts) ports_.prompts = &declining_prompts_;
    if (!ports_.pending_modify) ports_.pending_modify = &no_pending_modify_;
    if (ports_.chart) {
        pending_line_manager_ = std::make_unique<PendingLevelLineManager>(ports_.chart);
        pending_line_manager_->set_level_provider([this](const std::string& level) -> std::optional<double> {
            return level == "sl" ? draft_order_.pending_sl : draft_order_.pending_tp;
        });
        pending_line_manager_->set_level_changed(
            [this](const std::string& level, double price) { pending_trade_level_dragged(level, price); });
        pending_line_manager_->set_context_requested(
            [this](const std::string& level) { (void)pending_level_context_requested(level); });
    }
    // Every engine is present from here on; a missing one takes its default
    // (the margin engine over the given leverage, the stop-out over the margin).
    if (!engines_.leverage) engines_.leverage = std::make_shared<trading::LeverageEngine>(100);
    if (!engines_.margin) {
        engines_.margin = std::make_shared<trading::MarginEngine>(*engines_.leverage, 100000.0, std::nullopt,
                                                                  std::nullopt, std::nullopt, "USD");
    }
    if (!engines_.stop_out) engines_.stop_out = std::make_shared<trading::StopOutEngine>(*engines_.margin, 100.0, 50.0);
    if (!engines_.commission) engines_.commission = std::make_shared<trading::CommissionEngine>();
    if (!engines_.swap) engines_.swap = std::make_shared<trading::SwapEngine>();
    if (!engines_.spread) engines_.spread = std::make_shared<trading::SpreadEngine>();
    if (!engines_.slippage) engines_.slippage = std::make_shared<trading::SlippageEngine>();
}

void TradingWorkspace::reset_simulation(double starting_balance, std::string_view account_currency) {
    clear_chart_trade_interaction("session_reset", false);
    auto account = std::make_unique<trading::AccountManager>(starting_balance);
    account->set_account_currency(account_currency);
    auto positions = std::make_unique<trading::PositionManager>(*account);
    // The adapter is handed the new book before the old one goes.
    adapter_->set_managers(*positions, *account);
    bound_account_ = account.get();
    bound_positions_ = positions.get();
    positions_ = std::move(positions);
    account_ = std::move(account);
    pending_orders_.clear();
    trade_id_generator_ = std::make_shared<trading::TradeIdGenerator>();
    draft_order_ = trading::DraftOrder();
    draft_entry_snapshot_.reset();
    pending_order_pricing_entry_.reset();
    active_trade_id_.reset();
    trading_panel_mode_ = std::string(TRADING_PANEL_DRAFT);
    trading_panel_live_trade_id_.reset();
    placement_mode_ = std::string(PLACEMENT_NONE);
    live_trade_edit_session_.reset();
    placement_trade_id_.reset();
    placement_original_price_.reset();
    placement_previous_drawing_mode_.reset();
    if (pending_line_manager_) pending_line_manager_->clear();
    trade_overlay_manager_.clear();
    last_partial_close_volume_.reset();
    deferred_trade_ui_dirty_ = false;
    panel_draft_refresh_due_ = false;
    restore_session_trade_ids({});
    journal_messages_.clear();
    bind_trade_adapter();
}

void TradingWorkspace::restore_session_trade_ids(std::set<std::string, std::less<>> ids) {
    session_trade_ids_ = std::move(ids);
    session_trade_log_.assign(session_trade_ids_.begin(), session_trade_ids_.end());
    ++session_trade_generation_;
}

void TradingWorkspace::add_session_trade_id(const std::string& trade_id) {
    if (session_trade_ids_.insert(trade_id).second) session_trade_log_.push_back(trade_id);
}

void TradingWorkspace::bind_trade_adapter() {
    if (bound_account_ != account_.get() || bound_positions_ != positions_.get()) {
        adapter_->set_managers(*positions_, *account_);
        bound_account_ = account_.get();
        bound_positions_ = positions_.get();
    }
    adapter_->set_trade_id_generator(trade_id_generator_);
    adapter_->set_snapshot_provider([this] { return current_replay_market_snapshot(); });
    adapter_->set_margin_engine(engines_.margin, [this] { return current_trade_symbol(); });
    adapter_->set_commission_engine(engines_.commission);
    adapter_->set_swap_engine(engines_.swap);
    adapter_->set_spread_engine(engines_.spread);
    adapter_->set_slippage_engine(engines_.slippage);
}

std::string TradingWorkspace::current_trade_symbol() const {
    std::string symbol = ports_.replay_view->dataset_symbol();
    if (symbol.empty() && ports_.services->has_window()) {
        symbol = ports_.services->config().symbol;
    }
    return symbol;
}

std::optional<trading::MarketSnapshot> replay_market_snapshot(const ReplayView& view) {
    if (view.tick_replay_active()) {
        const auto tick = view.current_tick();
        if (!tick) return std::nullopt;
        return trading::MarketSnapshot::tick(tick->time, tick->bid, tick->ask, tick->mid, tick->volume);
    }
    const auto row = view.cursor_candle();
    if (!row) return std::nullopt;
    std::optional<double> volume;
    if (row->volume && !std::isnan(*row->volume)) volume = row->volume;
    return trading::MarketSnapshot::candle(row->time, row->open, row->high, row->low, row->close, volume);
}

std::optional<trading::MarketSnapshot> TradingWorkspace::current_replay_market_snapshot() const {
    return replay_market_snapshot(*ports_.replay_view);
}

std::optional<double> TradingWorkspace::execution_entry_price(const std::optional<trading::MarketSnapshot>& snapshot,
                                                              std::string_view direction) {
    if (!snapshot) return std::nullopt;
    try {
        return adapter_->execution_entry_price(direction, *snapshot);
    } catch (const std::exception&) {
        return std::nullopt;  // the snapshot has no price for that side
    }
}

TerminalPort* TradingWorkspace::terminal() const noexcept {
    return ports_.services->has_window() ? ports_.terminal : nullptr;
}

ControlPanelPort* TradingWorkspace::control_panel() const {
    return ports_.services->has_window() ? ports_.services->control_panel() : nullptr;
}

std::string TradingWorkspace::replay_timezone() const {
    if (!ports_.services->has_window()) return "UTC";
    std::string zone = ports_.services->config().replay_timezone;
    return zone.empty() ? std::string("UTC") : zone;
}

std::vector<PendingOrderPtr> TradingWorkspace::pending_list() const { return pending_orders_.pending(); }

void TradingWorkspace::show_trade_live_in_panel(const std::string& trade_id) {
    trading_panel_mode_ = std::string(TRADING_PANEL_LIVE);
    trading_panel_live_trade_id_ = trade_id;
}

}  // namespace tav::trading_ui
