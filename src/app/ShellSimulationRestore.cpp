// app/ShellSimulationRestore.cpp
#include "app/ShellSimulationRestore.hpp"

#include "ui/performance/DiagnosticSwitches.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QMainWindow>
#include <QPushButton>
#include <cmath>
#include <exception>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellJournal.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellState.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/SimulationChartSections.hpp"
#include "app/SimulationJournalPorts.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "app/WorkspaceLayoutManager.hpp"
#include "app/WorkspaceNews.hpp"
#include "core/Log.hpp"
#include "drawing/DrawingTimeSource.hpp"
#include "drawing/drawing_persistence.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicators/IndicatorManager.hpp"
#include "indicators/SessionIndicator.hpp"
#include "instruments/AccountConversionContext.hpp"
#include "journal/JournalEntry.hpp"
#include "journal/JournalManager.hpp"
#include "journal/StreamedJournalEntries.hpp"
#include "replay/ReplaySpeedPreset.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/SessionManager.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"
#include "storage/market_data_library.hpp"
#include "trading/AccountManager.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/StopOutEngine.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {
namespace {

using core::Json;

using tav::ui::qs;

const Json NULL_JSON = nullptr;

const Json& member(const Json& document, std::string_view key) {
    if (!document.is_object()) return NULL_JSON;
    const auto found = document.find(key);
    return found == document.end() ? NULL_JSON : *found;
}

std::string market_of(const setup::ReplayDataSelection& selection, const std::string& symbol) {
    if (selection.selected_dataset_info) {
        return storage::replay_dataset_market_name(*selection.selected_dataset_info);
    }
    return storage::canonical_market_display_name(symbol);
}

//! The control panel's side of the restore over the simulation's trading workspace.
class WorkspaceControlPanelRestore final : public setup::ControlPanelRestorePort {
public:
    WorkspaceControlPanelRestore(trading_ui::TradingWorkspace& workspace, ShellReplayRuntime& runtime)
        : workspace_(&workspace), runtime_(&runtime) {}

    void set_sizing_mode(const std::string& mode) override {
        // Without the choice's change signal: its handler would take the
        // fixed size from the new panel's box instead of the saved one.
        if (trading_ui::ControlPanelPort* panel = workspace_->ports().services->control_panel()) {
            panel->block_sizing_signals(true);
            panel->set_risk_sizing_checked(mode != "fixed");
            panel->block_sizing_signals(false);
        }
        workspace_->apply_sizing_control_state();
    }
    void set_account_balance_field(double balance) override {
        if (trading_ui::ControlPanelPort* panel = workspace_->ports().services->control_panel()) {
            panel->block_sizing_signals(true);
            panel->set_balance_value(balance);
            panel->block_sizing_signals(false);
        }
    }
    void set_draft_entry_snapshot(std::optional<trading::MarketSnapshot> snapshot) override {
        workspace_->set_draft_entry_snapshot(std::move(snapshot));
    }
    [[nodiscard]] std::optional<double> parse_price(const std::string& text) const override {
        try {
            std::size_t used = 0;
            const double price = std::stod(text, &used);
            if (used == text.size() && std::isfinite(price) && price > 0.0) return price;
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }
    void refresh_after_restore() override {
        runtime_->sync_replay_controls();
        workspace_->update_position_size_preview();
    }
    void show_draft_order_card() override { workspace_->show_draft_order_card(); }

private:
    trading_ui::TradingWorkspace* workspace_;
    ShellReplayRuntime* runtime_;
};

//! The setup window's form as the engine restores write it; absent controls are skipped.
class SetupWindowFormControls final : public setup::SetupFormControls {
public:
    explicit SetupWindowFormControls(setup_ui::SimulationSetupWindow& window) : window_(&window) {}

    void set_account_leverage(int leverage) override { window_->set_account_leverage(leverage); }
    void select_currency(const std::string& currency) override { select_text(window_->currency_combo, currency); }
    void set_commission(bool enabled, const std::string& type, double amount) override {
        check(window_->enable_commission_checkbox, enabled);
        select_text(window_->commission_type_combo, type);
        value(window_->commission_input, amount);
    }
    void set_margin_levels(double margin_call, double stop_out) override {
        value(window_->margin_call_level_input, margin_call);
        value(window_->stop_out_level_input, stop_out);
    }
    void set_swap(bool enabled, double long_swap, double short_swap) override {
        check(window_->enable_swap_checkbox, enabled);
        value(window_->long_swap_input, long_swap);
        value(window_->short_swap_input, short_swap);
    }
    void set_spread(const std::string& choice, double fixed_spread) override {
        QRadioButton* radio = choice == "fixed"  ? window_->spread_fixed_radio
                              : choice == "zero" ? window_->spread_zero_radio
                                                 : window_->spread_variable_radio;
        if (radio != nullptr) radio->setChecked(true);
        value(window_->spread_input, fixed_spread);
    }
    void set_slippage(bool enabled, const std::string& mode, double slippage) override {
        check(window_->enable_slippage_checkbox, enabled);
        select_text(window_->slippage_mode_combo, mode);
        value(window_->slippage_input, slippage);
    }
    bool set_news_controls(const setup::SimulationConfig& values) override {
        setup_ui::SimulationSetupWindow& w = *window_;
        check(w.enable_news_checkbox, values.news_enabled);
        check(w.show_news_markers_checkbox, values.show_news_markers);
        check(w.show_high_impact_checkbox, values.show_high_impact_news);
        check(w.show_medium_impact_checkbox, values.show_medium_impact_news);
        check(w.show_low_impact_checkbox, values.show_low_impact_news);
        check(w.show_holidays_checkbox, values.show_holiday_news);
        check(w.enable_news_notifications_checkbox, values.news_notifications_enabled);
        check(w.enable_news_countdown_checkbox, values.news_countdown_alerts_enabled);
        check(w.enable_news_release_alerts_checkbox, values.news_release_alerts_enabled);
        check(w.countdown_15m_checkbox, values.news_countdown_15m);
        check(w.countdown_10m_checkbox, values.news_countdown_10m);
        check(w.countdown_5m_checkbox, values.news_countdown_5m);
        check(w.countdown_1m_checkbox, values.news_countdown_1m);
        check(w.countdown_30s_checkbox, values.news_countdown_30s);
        check(w.news_notification_sound_checkbox, values.news_notification_sound_enabled);
        select_text(w.news_notification_impact_combo, values.news_notification_impact_policy);
        select_text(w.news_notification_position_combo, values.news_notification_position);
        if (w.news_notification_duration_input != nullptr) {
            w.news_notification_duration_input->setValue(values.news_notification_duration_seconds);
        }
        if (w.news_notification_history_size_input != nullptr) {
            w.news_notification_history_size_input->setValue(values.news_notification_history_size);
        }
        return true;
    }
    [[nodiscard]] std::optional<setup::SimulationConfig> news_config_from_controls() const override {
        return window_->news_config();
    }

private:
    static void check(QCheckBox* box, bool checked) {
        if (box != nullptr) box->setChecked(checked);
    }
    static void value(QDoubleSpinBox* input, double number) {
        if (input != nullptr) input->setValue(number);
    }
    static void select_text(QComboBox* combo, const std::string& text) {
        if (combo == nullptr) return;
        const int index = combo->findText(QString::fromStdString(text));
        if (index >= 0) combo->setCurrentIndex(index);
    }

    setup_ui::SimulationSetupWindow* window_;
};

//! The simulation's legacy journal as the restore fills it.
class LegacyJournalRestore final : public setup::LegacyJournalRestorePort {
public:
    explicit LegacyJournalRestore(journal::JournalManager& manager) : manager_(&manager) {}

    void replace_entries(const Json& entries) override {
        std::vector<journal::JournalEntry> restored;
        if (entries.is_array()) {
            restored.reserve(entries.size());
            for (const Json& entry : entries) {
                if (entry.is_object()) {
                    restored.push_back(journal::JournalEntry::from_json(journal::JournalManager::normalize_entry(entry)));
                }
            }
        }
        manager_->entries() = std::move(restored);
    }
    void replace_entries_read(setup::StreamedJournalReader& read) override {
        manager_->entries() = dynamic_cast<journal::StreamedJournalEntries&>(read).take();
    }
    void apply_order_numbers(const OrderNumberOf& number_of) override {
        for (journal::JournalEntry& entry : manager_->entries()) {
            if (const std::string* number = number_of(entry.trade_id)) entry.order_number = *number;
        }
    }

private:
    journal::JournalManager* manager_;
};

//! The restore sequence over the running shell.
class ShellRestoreSteps final : public setup::SessionRestoreSteps {
public:
    ShellRestoreSteps(ShellState& shell, ShellSimulationRestore& restore) : shell_(&shell), restore_(&restore) {}

    void stop_live_work(std::string_view reason) override {
        ShellReplayRuntime& runtime = *shell_->replay_runtime;
        if (ShellTradingWorkspace* trading = runtime.trading()) {
            (void)trading->workspace().clear_chart_trade_interaction(reason, false);
        }
        runtime.replay_shell->clear_navigation_scheduler();
        (void)runtime.replay_shell->navigation().cancel(reason);
        runtime.tick_replay->cancel_tick_next_bar();
        (void)runtime.replay_playback_coordinator->interrupt(reason);
        restore_->clear_drawings();
    }
    void set_modes(const std::string& timeframe, const std::string& trading_mode,
                   const std::string& replay_mode) override {
        timeframe_ = timeframe;
        shell_->current_mode = trading_mode;
        shell_->replay_mode = shell_->replay_runtime->replay_application_controller().set_mode(replay_mode);
    }
    void set_auto_follow(bool follow) override { shell_->auto_follow_current_candle = follow; }
    setup::SimulationEngines engines() override {
        const trading_ui::TradingWorkspaceEngines& shared = shell_->replay_runtime->trading_engines;
        return {shared.leverage.get(), shared.margin.get(), shared.stop_out.get(), shared.commission.get(),
                shared.swap.get(),     shared.spread.get(), shared.slippage.get()};
    }
    [[nodiscard]] setup::NewsRestorePort* news() override { return shell_->news.get(); }
    [[nodiscard]] setup::SetupFormControls* form() override {
        if (!form_) {
            if (setup_ui::SimulationSetupWindow* window = restore_->setup_window()) {
                form_ = std::make_unique<SetupWindowFormControls>(*window);
            }
        }
        return form_.get();
    }
    [[nodiscard]] std::string data_symbol() const override { return shell_->data_manager->symbol; }
    [[nodiscard]] std::string selected_tick_path() const override {
        return shell_->data_selection.selected_tick_path;
    }

    setup::RestoredTradingTargets replace_account(double initial_deposit, const std::string& currency) override {
        ShellReplayRuntime& runtime = *shell_->replay_runtime;
        // The earlier simulation's attempt must not hear the restored account.
        shell_->challenge->detach_for_replaced_account();
        shell_->account_manager = std::make_unique<trading::AccountManager>(initial_deposit);
        shell_->account_manager->set_account_currency(currency.empty() ? std::string("USD") : currency);
        shell_->position_manager = std::make_unique<trading::PositionManager>(*shell_->account_manager);
        shell_->bind_trade_adapter();
        const std::string symbol = shell_->data_manager->symbol;
        runtime.load_source(shell_->data_manager->shared_source_df(), symbol,
                            market_of(shell_->data_selection, symbol), shell_->data_selection.selected_csv_path,
                            shell_->current_mode);
        runtime.set_session_dataset({shell_->data_selection, symbol});
        setup::SimulationConfig preliminary;
        preliminary.symbol = symbol;
        preliminary.timeframe = timeframe_;
        preliminary.mode = shell_->current_mode;
        preliminary.initial_balance = core::Decimal::from_double(initial_deposit);
        preliminary.account_currency = currency;
        runtime.start_trading_workspace(preliminary, shell_->user_data_manager->get_workspace_directory(),
                                        shell_->user_data_manager->get_journal_directory());
        trading_ui::TradingWorkspace& workspace = runtime.trading()->workspace();
        workspace.set_current_mode(shell_->current_mode);
        setup::RestoredTradingTargets targets;
        if (ShellJournal* journal = shell_->journal.get()) {
            journal->reset_for_new_simulation();
            journal->bind_trading_workspace(workspace);
            shell_->challenge->bind_trading_workspace(*runtime.trading());
            journal_context_ = std::make_unique<PendingJournalContextRestore>(journal->queue());
            legacy_journal_ = std::make_unique<LegacyJournalRestore>(journal->legacy_journal());
            targets.journal_context = journal_context_.get();
            targets.legacy_journal = legacy_journal_.get();
        }
        targets.account = &workspace.account_manager();
        targets.positions = &workspace.position_manager();
        targets.orders = &workspace.pending_order_manager();
        targets.history = workspace.history();
        targets.trade_ids = workspace.trade_id_generator().get();
        targets.margin = workspace.engines().margin.get();
        return targets;
    }
    [[nodiscard]] std::optional<core::UtcTime> first_source_time() const override {
        const core::CandleSeries& source = shell_->data_manager->source_df();
        return source.empty() ? std::nullopt : std::optional<core::UtcTime>(source.row(0).time);
    }
    void position_tick_replay(const setup::SimulationConfig& config, std::int64_t start_tick_index,
                              int context_bars) override {
        // The forming candle is rebuilt from the first tick of its period up to the saved tick.
        tick_context_bars_ = context_bars;
        shell_->replay_runtime->position_tick_replay(config, start_tick_index, context_bars, true);
    }
    void position_candle_replay(const std::string& timeframe, const Json& document) override {
        ShellReplayRuntime& runtime = *shell_->replay_runtime;
        const std::optional<core::UtcTime> at = setup::saved_replay_timestamp(document);
        if (at) {
            runtime.position_candle_replay(timeframe, *at);
            return;
        }
        // Without a saved time the saved bar counts one-minute rows.
        runtime.timeframe_manager.set_current_timeframe(timeframe);
        const auto rows = static_cast<std::int64_t>(runtime.candle_context->source_length());
        const std::int64_t present = runtime.replay_manager->current_bar();
        const std::int64_t bar = setup::restored_candle_bar(document, present, rows);
        if (bar > 0) {
            (void)runtime.candle_step->rebuild_projection_for_source_cursor(static_cast<std::size_t>(bar),
                                                                            replay::CandlePublicationMode::REPLACE, true);
        }
    }
    void set_replay_speed(const Json& speed) override {
        replay::ReplayApplicationController& controller = shell_->replay_runtime->replay_application_controller();
        if (speed.is_string() && speed.get<std::string>() == replay::MAX_REPLAY_SPEED) {
            controller.set_speed(std::string(replay::MAX_REPLAY_SPEED));
        } else if (speed.is_number()) {
            controller.set_speed(static_cast<std::int64_t>(std::max(1.0, speed.get<double>())));
        } else {
            controller.set_speed(std::int64_t{1});
        }
    }
    void restore_indicators(const Json& document) override {
        ShellIndicators* indicators = shell_->indicators.get();
        if (indicators == nullptr) return;
        const Json& saved = member(document, "indicators");
        const Json& older = member(document, "indicator_settings");
        if (saved.is_array() && !saved.empty()) {
            indicators->indicator_manager().load_from_configs(saved);
        } else if (older.is_array() && !older.empty()) {
            indicators->indicator_manager().load_from_configs(older);
        } else {
            indicators->indicator_manager().load_from_configs(Json::array());
        }
        indicators->session_indicator().load_from_config(member(document, "session_indicator"));
        indicators->session_presets().restore_state(member(document, "session_manager_v2"));
    }
    void set_journal_logs(std::vector<std::string> lines) override {
        if (ShellTradingWorkspace* trading = shell_->replay_runtime->trading()) {
            trading->workspace().restore_journal_messages(std::move(lines));
        }
    }
    [[nodiscard]] std::optional<core::UtcTime> first_projected_time() const override {
        const auto frame = shell_->replay_runtime->shown_candles();
        if (!frame || frame->empty()) return std::nullopt;
        return frame->row(0).time;
    }

    void open_restored_workspace(const Json& document, const setup::SimulationConfig& config) override {
        ShellReplayRuntime& runtime = *shell_->replay_runtime;
        // 13-14.
        restore_->close_workspace_window();
        const trading_ui::TradingWorkspaceEngines& engines = runtime.trading_engines;
        if (engines.spread) setup::configure_spread_engine(*engines.spread, config);
        if (engines.slippage) setup::configure_slippage_engine(*engines.slippage, config);
        // 15. The saved challenge, before the window that presents it.
        (void)shell_->challenge->restore_prop_firm_challenge_session(
            document, config, [this](const QString& title, const QString& text) { shell_->show_warning(title, text); });
        // 16.
        ShellTradingWorkspace* trading = runtime.trading();
        trading->services().set_config(config);
        auto* window = new ReplayWorkspaceWindow(shell_->shell_context, config);
        shell_->workspace_window = window;
        shell_->shell_context.workspace_window = window;
        runtime.set_workspace_window(window);
        if (shell_->journal) shell_->journal->set_window(window);
        shell_->news->set_window(window);
        // 17.
        if (shell_->workspace_layout_manager) {
            const Json extra = shell_->workspace_layout_manager->apply(*window, member(document, "workspace_state"));
            window->restore_workspace_extra_state(extra);
        }
        // 18.
        if (runtime.tick_replay_running()) {
            runtime.timeframe_switcher->apply_tick_replay_timeframe_context(config.timeframe, false, false,
                                                                            tick_context_bars_);
        } else {
            runtime.timeframe_switcher->apply_timeframe(config.timeframe, false);
        }
        // 19.
        ovt_engine::OVTChartWidget* chart = runtime.chart();
        std::unique_ptr<OVTChartRestore> chart_restore;
        if (chart != nullptr) chart_restore = std::make_unique<OVTChartRestore>(*chart);
        if (const std::optional<int> bars = setup::restore_chart_ranges(document, chart_restore.get())) {
            shell_->visible_bars = *bars;
        }
        // 20-21.
        if (auto* tools = dynamic_cast<WorkspaceDrawingTools*>(shell_->shell_context.drawing.get())) {
            const auto frame = runtime.shown_candles();
            const drawing::DrawingTimeSource source =
                frame ? drawing::DrawingTimeSource::candle_table(*frame) : drawing::DrawingTimeSource();
            const Json& drawings = member(document, "drawings");
            const drawing::DrawingRestoreResult restored =
                drawing::restore_all(drawings.is_array() ? drawings : Json::array(), source, tools->drawing_scene());
            if (const std::string notice = restored.notice(); !notice.empty()) {
                window->show_status_message(notice);
            }
        }
        // 22.
        runtime.replay_controls->update_view();
        // 23.
        trading_ui::TradingWorkspace& workspace = trading->workspace();
        WorkspaceControlPanelRestore panel(workspace, runtime);
        setup::restore_control_panel_state(document, workspace.draft_order(), &panel);
        workspace.set_active_trade(setup::restored_active_trade_id(document, workspace.position_manager()));
        if (shell_->journal && shell_->journal->panel() != nullptr) {
            FloatingJournalPanelRestore journal_panel(*shell_->journal->panel());
            setup::restore_journal_panel_state(document, &journal_panel);
        }
        // The restored history is this simulation's own: its trades belong to the current session.
        std::set<std::string, std::less<>> session_trades;
        if (const trading::TradeHistoryManager* history = workspace.history()) {
            for (const trading::TradeRecord& record : history->records()) session_trades.insert(record.trade_id);
        }
        workspace.restore_session_trade_ids(std::move(session_trades));
        // 24.
        workspace.sync_pending_lines_from_active_pending_order();
        workspace.refresh_trade_engine();
        // 25.
        window->show();
        shell_->challenge->show_pending_start_message();
        runtime.replay_application_controller().pause();
        runtime.sync_replay_controls();
        // 26.
        if (ShellJournal* journal = shell_->journal.get()) {
            JournalServiceWorkspaceRestore journal_workspace(journal->service(), &journal->review_actions());
            const storage::UserDataManager* user_data = shell_->user_data_manager.get();
            setup::restore_journal_workspace_state(document, journal_workspace, [user_data](std::string_view saved) {
                return user_data->resolve_portable_path(saved);
            });
        }
        // 27.
        restore_->hide_setup_and_launcher();
    }

private:
    ShellState* shell_;
    ShellSimulationRestore* restore_;
    std::string timeframe_ = "M1";
    std::optional<int> tick_context_bars_;
    std::unique_ptr<PendingJournalContextRestore> journal_context_;
    std::unique_ptr<LegacyJournalRestore> legacy_journal_;
    std::unique_ptr<SetupWindowFormControls> form_;
};

//! The teardown before a new simulation over the running shell.
class ShellResetSteps final : public setup::NewSimulationResetSteps {
public:
    ShellResetSteps(ShellState& shell, ShellSimulationRestore& restore) : shell_(&shell), restore_(&restore) {}

    void supersede_background_work(std::string_view reason) override {
        if (shell_->tick_background_preparation_coordinator) shell_->tick_background_preparation_coordinator->supersede();
        (void)shell_->dataset_sources().advance_session(reason);
    }
    void stop_live_work(std::string_view reason) override {
        ShellRestoreSteps(*shell_, *restore_).stop_live_work(reason);
    }
    void reset_drawing_controller() override {
        if (auto* tools = dynamic_cast<WorkspaceDrawingTools*>(shell_->shell_context.drawing.get())) {
            tools->reset_drawing_controller();
        }
    }
    void clear_trade_lines_and_pending_orders() override {
        ShellTradingWorkspace* trading = shell_->replay_runtime->trading();
        if (trading == nullptr) return;
        trading_ui::TradingWorkspace& workspace = trading->workspace();
        workspace.clear_pending_trade_lines();
        if (trading_ui::PendingLevelLineManager* lines = workspace.pending_line_manager()) lines->clear();
        workspace.trade_overlay_manager().clear();
        workspace.pending_order_manager().clear();
        trading->chart_port().set_trade_overlays({});
        trading->chart_port().set_pending_order_overlays({});
    }
    void clear_indicators() override {
        ShellIndicators* indicators = shell_->indicators.get();
        if (indicators == nullptr) return;
        indicators->session_indicator().clear();
        indicators->session_indicator().load_from_config(Json());
        indicators->session_presets().restore_state(Json());
        indicators->indicator_manager().clear_chart_items();
        indicators->indicator_manager().clear_indicators();
        indicators->indicator_manager().invalidate_caches();
    }
    void clear_chart_candle_cache() override { shell_->replay_runtime->timeframe_manager.invalidate_causal_cache(); }
    void close_workspace_window() override { restore_->close_workspace_window(); }
    void reset_account() override {
        shell_->account_manager = std::make_unique<trading::AccountManager>(10000.0);
        shell_->position_manager = std::make_unique<trading::PositionManager>(*shell_->account_manager);
        shell_->trade_id_generator = std::make_shared<trading::TradeIdGenerator>();
        const trading_ui::TradingWorkspaceEngines& engines = shell_->replay_runtime->trading_engines;
        if (engines.leverage) engines.leverage->set_leverage(setup::DEFAULT_LEVERAGE);
        if (engines.stop_out) setup::configure_stop_out_engine(*engines.stop_out);
        if (ShellTradingWorkspace* trading = shell_->replay_runtime->trading()) {
            // The workspace's reset binds the adapter to its fresh book and generator.
            trading->workspace().reset_simulation(10000.0, "USD");
            trading->workspace().set_draft_entry_snapshot(std::nullopt);
        } else {
            shell_->rebind_trade_adapter();
        }
    }
    void reset_journals() override {
        if (shell_->journal) shell_->journal->reset_for_new_simulation();
        ShellTradingWorkspace* trading = shell_->replay_runtime->trading();
        if (trading == nullptr) return;
        trading_ui::TradingWorkspace& workspace = trading->workspace();
        if (trading::TradeHistoryManager* history = workspace.history()) history->edit_records().clear();
        workspace.restore_journal_messages({});
        workspace.restore_session_trade_ids({});
    }
    void clear_current_simulation_path() override {
        if (shell_->simulation_saving) shell_->simulation_saving->saver().clear_current_simulation_path();
    }
    void reset_replay() override {
        ShellReplayRuntime& runtime = *shell_->replay_runtime;
        shell_->replay_mode = runtime.replay_application_controller().set_mode("Candle Replay");
        runtime.replay_manager->reset();
        runtime.clear_tick_replay();
        runtime.load_source(nullptr, "", "", "", shell_->current_mode);
    }
    void sync_runtime_references() override { shell_->ports.simulation_runtime->sync_references(); }

private:
    ShellState* shell_;
    ShellSimulationRestore* restore_;
};

}  // namespace

ShellSimulationRestore::ShellSimulationRestore(ShellState& shell) : shell_(&shell) {}

bool ShellSimulationRestore::load_saved_simulation(const std::optional<std::filesystem::path>& path) {
    ShellState& shell = *shell_;
    setup::SavedSimulationLoader::Services services;
    services.sessions = shell.session_manager.get();
    services.repository = shell.data_repository.get();
    services.data_manager = shell.data_manager.get();
    services.selection = &shell.data_selection;
    services.loader = &shell.replay_data_loader();
    services.runtime = shell.replay_runtime_port_.get();
    services.resolve_path = setup::workspace_dataset_resolver(*shell.user_data_manager);
    services.conversion.binder = shell.fxcp_binder.get();
    services.conversion.preflight = shell.forex_conversion_preflight.get();
    services.tick_directory = shell.user_data_manager->get_tick_directory();
    setup::SavedSimulationLoader loader(std::move(services), *this, *this);
    return loader.load_saved_simulation(path);
}

void ShellSimulationRestore::reset_for_new_simulation() {
    ShellResetSteps steps(*shell_, *this);
    setup::reset_session_state_for_new_simulation(steps);
}

void ShellSimulationRestore::clear_drawings() {
    if (auto* tools = dynamic_cast<WorkspaceDrawingTools*>(shell_->shell_context.drawing.get())) {
        tools->clear_drawings();
    }
}

void ShellSimulationRestore::close_workspace_window() { shell_->close_workspace_window(); }

setup_ui::SimulationSetupWindow* ShellSimulationRestore::setup_window() const { return shell_->manager_window_.get(); }

void ShellSimulationRestore::hide_setup_and_launcher() {
    if (shell_->manager_window_) shell_->manager_window_->hide();
    if (shell_->startup_window) shell_->startup_window->hide_and_release();
}

std::optional<std::filesystem::path> ShellSimulationRestore::choose_simulation_file(std::string_view title,
                                                                                   std::string_view filter) {
    ShellState& shell = *shell_;
    QWidget* parent = shell.manager_window_ ? static_cast<QWidget*>(shell.manager_window_.get())
                                            : static_cast<QWidget*>(shell.startup_window.data());
    const QString folder = QString::fromStdString(shell.user_data_manager->get_sessions_directory().string());
    std::optional<QString> chosen;
    if (shell.simulation_file_chooser_) {
        chosen = shell.simulation_file_chooser_(parent, folder);
    } else {
        const QString picked = QFileDialog::getOpenFileName(parent, qs(title), folder, qs(filter));
        if (!picked.isEmpty()) chosen = picked;
    }
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    const std::filesystem::path selected(chosen->toStdString());
    return selected;
}

void ShellSimulationRestore::debug_path(std::string_view label, const std::string& path) {
    tav::ui::debug_path_value(label, path.empty() ? std::nullopt : std::optional<std::filesystem::path>(path),
                              shell_->environment_);
}

void ShellSimulationRestore::begin_busy(std::string_view status) {
    ShellState& shell = *shell_;
    std::vector<QWidget*> controls;
    if (shell.manager_window_) controls.push_back(shell.manager_window_->btn_start_simulation);
    if (shell.startup_window) {
        controls.push_back(shell.startup_window->nav_continue_session);
        controls.push_back(shell.startup_window->btn_continue_session);
    }
    // The message goes where the user is looking: the window that is shown.
    QMainWindow* setup = shell.manager_window_.get();
    QMainWindow* launcher = shell.startup_window.data();
    QMainWindow* window = setup != nullptr && setup->isVisible()          ? setup
                          : launcher != nullptr && launcher->isVisible() ? launcher
                          : setup != nullptr                              ? setup
                                                                          : launcher;
    shell._active_replay_busy_feedback.begin(qs(status), window, controls);
}

void ShellSimulationRestore::end_busy() { shell_->_active_replay_busy_feedback.clear(); }

void ShellSimulationRestore::show_critical(std::string_view title, const std::string& text) {
    shell_->show_message("critical", title, QString::fromStdString(text));
}

void ShellSimulationRestore::record_telemetry(std::string_view event, const Json& fields) {
    tav::ui::PerfFinal001B2Telemetry* telemetry = shell_->perf_final_001b2_telemetry.get();
    if (telemetry != nullptr && telemetry->enabled()) telemetry->record(event, fields);
}

void ShellSimulationRestore::activate_conversion_context(
    std::unique_ptr<instruments::AccountConversionContext> context) {
    shell_->activate_session_conversion_context(std::move(context));
}

void ShellSimulationRestore::restore_loaded_session(const setup::ValidatedSimulationDocument& document) {
    ShellRestoreSteps steps(*shell_, *this);
    (void)setup::restore_loaded_session(document, *shell_->session_manager, steps);
    // The file just opened holds everything shown now.
    if (shell_->simulation_saving) shell_->simulation_saving->mark_saved_state();
}

void ShellSimulationRestore::set_current_simulation_path(const std::filesystem::path& path) {
    if (shell_->simulation_saving) shell_->simulation_saving->saver().set_current_simulation_path(path);
}

void ShellSimulationRestore::show_launcher() {
    if (shell_->startup_window) shell_->startup_window->show();
}

}  // namespace tav::app
