// app/ShellStateWorkspace.cpp
//
// The replay workspace the shell builds for a simulation, with its terminal,
// indicators, journal and drawing tools, and the start of a simulation in it.
#include "app/ShellState.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <exception>
#include <variant>

#include "controllers/ui/drawing_controller_qt.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/WorkspaceNews.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/ShellJournal.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/help_actions.hpp"
#include "app/public_resources.hpp"
#include "app/shell_constants.hpp"
#include "app/simulation_conversion.hpp"
#include "app/shell_helpers.hpp"
#include "app/shell_resources.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/repository_context_bridge.hpp"
#include "replay/tick_preparation_text.hpp"
#include "storage/market_data_library.hpp"
#include "storage/replay_timestamp_comparison.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "trading/snapshot_prices.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/DeveloperArtifactPaths.hpp"
#include "ui/performance/TickUiProfiler.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {

namespace {

class ShellHelpPort final : public WorkspaceHelpPort {
public:
    [[nodiscard]] QString url_for(HelpLink link) const override {
        switch (link) {
            case HelpLink::TUTORIALS:
                return QString::fromStdString(tutorials_url());
            case HelpLink::WEBSITE:
                return QString::fromStdString(website_url());
            case HelpLink::SUPPORT:
                return QString::fromStdString(support_url());
        }
        return {};
    }
    bool open_public_url(const QString& url) override {
        return !url.isEmpty() && open_help_url(nullptr, url.toStdString(), QString(), quiet());
    }
    bool open_user_manual() override { return open_help_manual(nullptr, quiet()); }
    void show_update_check(QWidget* parent) override { run_update_check_dialog(parent); }
    void show_about(QWidget* parent) override { run_about_dialog(parent); }

private:
    static HelpPorts quiet() {
        HelpPorts ports;
        ports.warn = [](QWidget*, const QString&, const QString&) {};
        return ports;
    }
};

//! The market display name of the dataset being started.
std::string canonical_market_of(const setup::ReplayDataSelection& selection, const std::string& symbol) {
    if (selection.selected_dataset_info) {
        return storage::replay_dataset_market_name(*selection.selected_dataset_info);
    }
    return storage::canonical_market_display_name(symbol);
}

constexpr std::string_view SIMULATION_START_FAILED_TITLE = "Simulation Start Failed";
constexpr const char* SIMULATION_START_FAILED_TEXT =
    "The simulation could not be started. Your dataset and settings are unchanged; see the log for details.";
constexpr std::string_view TICK_REPLAY_FAILED_TITLE = "Tick Replay Failed";
constexpr std::string_view TICK_REPLAY_TIMEZONE_TITLE = "Tick Replay Timezone";

constexpr std::string_view REPLAY_START_MOVED_TITLE = "Replay Start Moved";

QString replay_start_moved_text(core::UtcTime chosen, core::UtcTime last, const std::string& timezone) {
    return QString("The chosen start, %1, lies after the last candle of the data, %2.\n\nThe replay starts at that "
                   "last candle.")
        .arg(workspace_timestamp_text(chosen, timezone), workspace_timestamp_text(last, timezone));
}

//! The terminal panel in the window's terminal seam, its actions reaching the
//! simulation's trading workspace as it is when each action runs.
std::function<WorkspaceTerminal*(QWidget*)> shell_terminal_factory(ShellReplayRuntime& runtime_ref) {
    ShellReplayRuntime* runtime = &runtime_ref;
    const auto with_workspace = [runtime](auto action) {
        return [runtime, action](auto&&... args) {
            if (ShellTradingWorkspace* trading = runtime->trading()) {
                action(trading->workspace(), std::forward<decltype(args)>(args)...);
            }
        };
    };
    journal::TerminalPanelOptions options;
    options.active_trade_callback =
        with_workspace([](trading_ui::TradingWorkspace& w, const std::string& id) { w.set_active_trade(id); });
    options.close_trade_callback =
        with_workspace([](trading_ui::TradingWorkspace& w, const std::string& id) { (void)w.confirm_close_trade_by_id(id); });
    // A level typed into the Trades table: asked about and applied once the
    // cell's editor has closed, as the chart applies a moved line.
    options.trade_level_edit_callback = [runtime](const std::string& id, const std::string& field,
                                                  std::optional<core::Decimal> price) {
        const std::optional<double> value = price ? std::optional<double>(price->to_double()) : std::nullopt;
        QTimer::singleShot(0, QCoreApplication::instance(), [runtime, id, field, value] {
            tav::ui::run_guarded("ShellState.trade_table_level_edit", [&] {
                if (ShellTradingWorkspace* trading = runtime->trading()) {
                    (void)trading->workspace().trade_table_level_edited(id, field, value);
                }
            });
        });
    };
    options.partial_close_callback =
        with_workspace([](trading_ui::TradingWorkspace& w, const std::string& id) { (void)w.partial_close_trade_by_id(id); });
    options.position_details_callback = with_workspace(
        [](trading_ui::TradingWorkspace& w, const std::string& id) { (void)w.show_position_details_by_id(id); });
    options.close_selected_callback = with_workspace(
        [](trading_ui::TradingWorkspace& w, const std::vector<std::string>& ids) { (void)w.close_selected_positions(ids); });
    options.close_all_callback =
        with_workspace([](trading_ui::TradingWorkspace& w) { (void)w.close_all_eligible_positions(); });
    options.cancel_pending_order_callback = with_workspace(
        [](trading_ui::TradingWorkspace& w, const std::string& id) { (void)w.cancel_pending_order_by_id(id); });
    options.pending_order_details_callback = with_workspace(
        [](trading_ui::TradingWorkspace& w, const std::string& id) { (void)w.show_pending_order_details_by_id(id); });
    options.cancel_selected_pending_callback = with_workspace([](trading_ui::TradingWorkspace& w,
                                                                 const std::vector<std::string>& ids) {
        (void)w.cancel_selected_pending_orders(ids);
    });
    options.cancel_all_pending_callback =
        with_workspace([](trading_ui::TradingWorkspace& w) { (void)w.cancel_all_eligible_pending_orders(); });
    options.report_export_callback = with_workspace(
        [](trading_ui::TradingWorkspace& w, const std::string& kind, const std::string& scope,
           const std::vector<std::string>& ids) { (void)w.export_universal_report(kind, scope, ids); });
    // A News-tab double-click moves the replay to the event.
    options.news_jump_callback = [runtime](core::UtcTime event_time) {
        if (WorkspaceNews* news = runtime->news()) news->jump_replay_to_news_timestamp(event_time);
    };
    // The positions table's "Current Price": the side of the spread engine's
    // quote a position closes at (a buy at the bid, a sell at the ask), or an
    // order fills at, the prices its P/L and its trigger use.
    options.current_price_provider = [runtime](std::string_view direction, bool closing) -> std::optional<double> {
        ShellTradingWorkspace* trading = runtime->trading();
        if (trading == nullptr) return std::nullopt;
        trading_ui::TradingWorkspace& workspace = trading->workspace();
        const auto snapshot = workspace.current_replay_market_snapshot();
        const auto& engine = workspace.current_trade_adapter().spread_engine();
        if (!snapshot || !engine) return trading::snapshot_last_price(snapshot);
        const trading::ExecutionQuote quote = engine->quote(snapshot->prices());
        const bool buy = direction == trading::BUY;
        return buy == closing ? quote.bid : quote.ask;
    };
    // The terminal's modify dialog ends in the workspace's validating command: true, or the refusal's text.
    options.modify_pending_order_callback = [runtime](const std::string& id, const core::Json& edits) -> core::Json {
        ShellTradingWorkspace* trading = runtime->trading();
        if (trading == nullptr) return core::Json("Pending order is no longer active.");
        const trading_ui::PendingModifyAnswer answer = trading->workspace().modify_pending_order_by_id(id, edits);
        return std::visit([](const auto& value) { return core::Json(value); }, answer);
    };
    options.pending_order_risk_per_lot = [runtime](const std::string& id, double entry,
                                                   std::optional<double> stop_loss) -> std::optional<double> {
        ShellTradingWorkspace* trading = runtime->trading();
        if (trading == nullptr) return std::nullopt;
        return trading->workspace().pending_order_risk_percent_per_lot(id, entry, stop_loss);
    };
    auto full_refresh = [runtime] {
        if (ShellTradingWorkspace* trading = runtime->trading()) trading->workspace().refresh_terminal_panel();
    };
    auto built = [runtime](TerminalPanelWorkspaceTerminal& terminal) {
        ShellTradingWorkspace* trading = runtime->trading();
        if (trading == nullptr) return;
        trading->workspace().set_terminal(&terminal.port());
        // The terminal goes with its window; the workspace must not keep it.
        QObject::connect(&terminal, &QObject::destroyed, [runtime] {
            if (ShellTradingWorkspace* current = runtime->trading()) current->workspace().set_terminal(nullptr);
        });
    };
    return terminal_panel_factory(std::move(options), std::move(full_refresh), std::move(built));
}

}  // namespace

void ShellState::build_shell_context() {
    shell_context.replay = replay_runtime;
    shell_context.challenge = challenge;
    replay_runtime->set_challenge_flush([this](std::string_view reason) {
        (void)challenge->challenge_engine().flush_runtime_state(reason);
    });
    challenge->set_replay_timezone_provider([this] {
        return workspace_window ? workspace_window->config().replay_timezone : std::string("UTC");
    });
    challenge->set_workspace_window_provider([this]() -> QWidget* { return workspace_window.data(); });
    shell_context.help = std::make_shared<ShellHelpPort>();
    ShellReplayRuntime* runtime = replay_runtime.get();
    shell_context.attach_chart = [runtime](ovt_engine::OVTChartWidget& chart) { runtime->attach_chart(chart); };
    shell_context.trace_constructor_input = [runtime](const std::string& timeframe) {
        const std::shared_ptr<const core::CandleSeries> candles = runtime->shown_candles();
        runtime->trace_historical_context_handoff("workspace_constructor_input", core::Json{{"timeframe", timeframe}},
                                                  candles.get());
    };
    runtime->set_diagnostic_environment(environment_, tav::ui::DeveloperArtifactPaths::artifacts_directory(layout_));
    // The pan profiles go to this application's own artifacts folder, beside its workspace.
    tav::ui::tick_ui_profiler().set_artifacts(
        tav::ui::DeveloperArtifactPaths(tav::ui::DeveloperArtifactPaths::artifacts_directory(layout_)));
    shell_context.replay_diagnostics_enabled = [runtime] { return runtime->replay_diagnostics_enabled(); };
    runtime->set_drawing_scene_source([this]() -> drawing::DrawingScene* {
        auto* tools = dynamic_cast<WorkspaceDrawingTools*>(shell_context.drawing.get());
        return tools != nullptr ? &tools->drawing_scene() : nullptr;
    });
    runtime->set_save_handler([this] {
        if (simulation_saving) {
            (void)simulation_saving->save_simulation_shortcut();
        }
    });
    shell_context.has_unsaved_changes = [this] {
        return simulation_saving && simulation_saving->has_unsaved_changes();
    };
    shell_context.save_before_close = [this] {
        return simulation_saving && simulation_saving->save_simulation_shortcut();
    };
    bind_chart_key_callback(shell_context.chart_callbacks, *runtime);
    shell_context.control_panel_factory = workspace_trading_panel_factory([runtime] {
        return shell_trading_panel_options(*runtime);
    });
    shell_context.terminal_factory = shell_terminal_factory(*runtime);
    build_drawing_tools();
    // Chart pans run on Qt timers and are profiled by the tick UI profiler.
    controllers::install_qt_drag_services(controllers::drag_controller());
    wire_workspace_chart_input(shell_context, *runtime);
    build_indicators();
    build_journal();
    shell_context.build_indicators_menu = [this](QMenu& menu, QWidget& window) {
        if (indicators) {
            indicators->build_menu(menu, window);
        }
    };
    shell_context.fill_stand_ins();
}

void ShellState::build_indicators() {
    indicators.reset();
    indicators = std::make_unique<ShellIndicators>(*replay_runtime, user_data_manager->get_config_directory());
}

namespace {

//! The drawing tools with their preference stores over one Config folder;
//! the stores live exactly as long as the tools that use them.
struct DrawingToolsOverConfig {
    explicit DrawingToolsOverConfig(const std::filesystem::path& config)
        : favorites(drawing::drawing_tool_registry(), config / std::string(drawing::DRAWING_FAVORITES_FILE_NAME)),
          preferences(config / std::string(drawing::DRAWING_WORKSPACE_FILE_NAME)),
          tools(WorkspaceDrawingTools::Services{nullptr, &favorites, &preferences, nullptr, nullptr, nullptr}) {}

    drawing::FavoriteDrawingManager favorites;
    drawing::DrawingWorkspacePreferenceStore preferences;
    WorkspaceDrawingTools tools;
};

}  // namespace

void ShellState::build_journal() {
    if (journal) {
        journal->dispose_journal_panel();
    }
    journal = std::make_shared<ShellJournal>(*replay_runtime, user_data_manager->get_journal_directory());
    shell_context.journal = journal;
}

void ShellState::build_drawing_tools() {
    auto bundle = std::make_shared<DrawingToolsOverConfig>(user_data_manager->get_config_directory());
    shell_context.drawing = std::shared_ptr<WorkspaceDrawingTools>(bundle, &bundle->tools);
}

void ShellState::set_replay_start_options(int speed, bool auto_scroll_chart) {
    replay_start_speed = speed;
    auto_follow_current_candle = auto_scroll_chart;
}

void ShellState::show_message(const char* kind, std::string_view title, const QString& text, QWidget* parent) const {
    if (parent == nullptr) parent = manager_window_.get();
    const QString heading = qs(title);
    if (message_presenter_) {
        message_presenter_(parent, QString::fromLatin1(kind), heading, text);
        return;
    }
    const std::string_view chosen(kind);
    if (chosen == "critical") {
        QMessageBox::critical(parent, heading, text);
    } else if (chosen == "information") {
        QMessageBox::information(parent, heading, text);
    } else {
        QMessageBox::warning(parent, heading, text);
    }
}

void ShellState::bind_trade_adapter() {
    ports.simulation_runtime->sync_references();
    rebind_trade_adapter();
}

void ShellState::rebind_trade_adapter() {
    if (ShellTradingWorkspace* trading = replay_runtime->trading()) {
        // The running simulation binds its own book, generator and providers.
        trading->workspace().bind_trade_adapter();
        return;
    }
    trading::TradeEngineAdapter& adapter = *trade_engine_adapter;
    adapter.set_managers(*position_manager, *account_manager);
    adapter.set_trade_id_generator(trade_id_generator);
    // The providers read the replay when they are called; a runtime that is gone answers nothing.
    const std::weak_ptr<ShellReplayRuntime> runtime = replay_runtime;
    adapter.set_snapshot_provider([runtime]() -> std::optional<trading::MarketSnapshot> {
        const auto alive = runtime.lock();
        return alive ? alive->current_replay_market_snapshot() : std::nullopt;
    });
    const trading_ui::TradingWorkspaceEngines& engines = replay_runtime->trading_engines;
    adapter.set_margin_engine(engines.margin, [runtime] {
        const auto alive = runtime.lock();
        return alive ? alive->current_trade_symbol() : std::string();
    });
    adapter.set_commission_engine(engines.commission);
    adapter.set_swap_engine(engines.swap);
    adapter.set_spread_engine(engines.spread);
    adapter.set_slippage_engine(engines.slippage);
}

void ShellState::close_workspace_window() {
    if (!workspace_window) {
        return;
    }
    ReplayWorkspaceWindow* window = workspace_window.data();
    window->teardown();
    window->hide();
    workspace_window = nullptr;
    shell_context.workspace_window = nullptr;
    delete window;
}

bool ShellState::start_simulation(const setup::SimulationConfig& config) {
    // Nothing may escape into the button's slot: an unexpected failure leaves
    // the setup window open and no workspace window.
    try {
        return run_simulation_start(config);
    } catch (const std::exception& error) {
        core::get_logger("tavrello")->error("Simulation start failed: {}", error.what());
    } catch (...) {
        core::get_logger("tavrello")->error("Simulation start failed with an unknown error.");
    }
    close_workspace_window();
    if (manager_window_) {
        manager_window_->show();
    }
    show_message("critical", SIMULATION_START_FAILED_TITLE, QString::fromUtf8(SIMULATION_START_FAILED_TEXT));
    return false;
}

bool ShellState::judge_tick_start(const std::function<void()>& step, const std::function<void()>& refused) {
    try {
        step();
        return true;
    } catch (const storage::ReplayTimestampNormalizationError& error) {
        core::get_logger("tavrello")->error("Tick replay timestamp normalization failed: {}", error.what());
        refused();
        show_message("critical", TICK_REPLAY_TIMEZONE_TITLE, QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        core::get_logger("tavrello")->error("Tick replay set-up failed: {}", error.what());
        refused();
        show_message("critical", TICK_REPLAY_FAILED_TITLE, QString::fromUtf8(error.what()));
    }
    return false;
}

bool ShellState::run_simulation_start(setup::SimulationConfig config) {
    const std::shared_ptr<const core::CandleSeries> source = data_manager->shared_source_df();
    // 4. The conversion context, before anything of the running state changes.
    ConversionServices conversion;
    conversion.graph = forex_currency_graph.get();
    conversion.binder = fxcp_binder.get();
    conversion.preflight = forex_conversion_preflight.get();
    conversion.store = fxcp_store.get();
    conversion.logs_directory = user_data_manager->get_logs_directory();
    std::unique_ptr<instruments::AccountConversionContext> context;
    try {
        context = prepare_forex_conversion_context(config, conversion, source.get());
    } catch (const instruments::ConversionContextError& error) {
        core::get_logger("tavrello")->error("{}: {}", CONVERSION_PREFLIGHT_FAILED_LOG, error.what());
        show_message("critical", FOREX_CONVERSION_REQUIRED_TITLE,
                     QString::fromStdString(forex_conversion_required_message(config, *forex_currency_graph)));
        return false;
    }
    // 5. Whether the challenge lets the start go ahead; nothing of it changes yet.
    const auto warn_over_setup = [this](const QString& title, const QString& text) {
        show_message("warning", title.toStdString(), text, manager_window_.get());
    };
    if (!challenge->prop_firm_start_allowed(config, warn_over_setup)) {
        if (context) {
            context->close();
        }
        return false;
    }
    // 6. Busy feedback until the start returns.
    std::vector<QWidget*> controls;
    if (manager_window_) {
        controls.push_back(manager_window_->btn_start_simulation);
    }
    ReplayBusyFeedback& feedback = _active_replay_busy_feedback;
    feedback.begin(QString::fromUtf8(PREPARING_REPLAY_MESSAGE), manager_window_.get(), controls);
    return feedback.clears([&] {
        ShellReplayRuntime& runtime = *replay_runtime;
        const auto checkpoint = [&](std::string_view label) {
            runtime.debug_replay_initialization_state(label, debug_replay_start_timestamp, visible_bars);
        };
        const bool tick = config.replay_mode == "Tick Replay";
        const std::string symbol = data_manager->symbol.empty() ? config.symbol : data_manager->symbol;
        // A tick file that cannot be replayed is refused while the running session is still whole.
        std::optional<replay::OpenedTickReplay> opened;
        if (tick && !judge_tick_start([&] { opened = runtime.open_tick_replay(config, symbol); },
                                      [&] { if (context) context->close(); })) {
            return false;
        }
        // Nothing refuses the start any more: the challenge session, a fresh
        // attempt in "Prop Firm Challenge", none otherwise.
        if (!challenge->ensure_prop_firm_challenge_session(config, warn_over_setup)) {
            if (context) context->close();
            return false;
        }
        // 7-9. The new context, then the previous session goes.
        activate_session_conversion_context(std::move(context));
        simulation_restore->reset_for_new_simulation();
        // 10. The engines from the configuration.
        const trading_ui::TradingWorkspaceEngines& engines = runtime.trading_engines;
        if (engines.leverage) {
            (void)engines.leverage->set_leverage(core::Json(config.account_leverage));
        }
        if (engines.stop_out) {
            setup::configure_stop_out_engine(*engines.stop_out, core::Json(config.margin_call_level.to_double()),
                                             core::Json(config.stop_out_level.to_double()));
        }
        if (engines.commission) setup::configure_commission_engine(*engines.commission, config);
        if (engines.swap) setup::configure_swap_engine(*engines.swap, config);
        if (engines.spread) setup::configure_spread_engine(*engines.spread, config);
        if (engines.slippage) setup::configure_slippage_engine(*engines.slippage, config);
        news->configure_news_engine(config);
        // 11. A fresh account.
        account_manager = std::make_unique<trading::AccountManager>(config.initial_balance.to_double());
        std::string currency = instruments::normalize_pair_symbol(config.account_currency);
        account_manager->set_account_currency(currency.empty() ? std::string("USD") : currency);
        position_manager = std::make_unique<trading::PositionManager>(*account_manager);
        bind_trade_adapter();
        // 12-13. Modes.
        current_mode = config.mode.empty() ? std::string("Training Mode") : config.mode;
        replay_mode = runtime.replay_application_controller().set_mode(config.replay_mode);
        new_simulation_requested = true;
        debug_replay_start_timestamp = config_instant_utc(config.start_datetime);
        // 14. Position the replay at the start.
        runtime.load_source(source, symbol, canonical_market_of(data_selection, config.symbol),
                            data_selection.selected_csv_path, current_mode);
        runtime.set_session_dataset({data_selection, symbol});
        if (tick) {
            // What fails after the file was opened (its history) ends in candle mode.
            const bool positioned = judge_tick_start(
                [&] { runtime.position_tick_replay(config, std::move(*opened)); },
                [&] {
                    runtime.clear_tick_replay();
                    replay_mode = runtime.replay_application_controller().set_mode("Candle Replay");
                });
            if (!positioned) {
                return false;
            }
            checkpoint("startup.after_setup_tick_replay");
        } else {
            runtime.position_candle_replay(config.timeframe, *debug_replay_start_timestamp);
            checkpoint("startup.after_candle_replay_cursor");
        }
        runtime.start_trading_workspace(config, user_data_manager->get_workspace_directory(),
                                        user_data_manager->get_journal_directory());
        journal->bind_trading_workspace(runtime.trading()->workspace());
        challenge->bind_trading_workspace(*runtime.trading());
        // 15. Speed.
        runtime.replay_application_controller().set_speed(static_cast<std::int64_t>(replay_start_speed));
        runtime.replay_playback_coordinator->reset_metrics();
        // 16. The workspace window.
        auto* window = new ReplayWorkspaceWindow(shell_context, config);
        workspace_window = window;
        shell_context.workspace_window = window;
        runtime.set_workspace_window(window);
        journal->set_window(window);
        news->set_window(window);
        checkpoint("startup.after_workspace_before_timeframe_apply");
        // 17-18. The timeframe on the new chart, then the view.
        if (tick) {
            runtime.timeframe_switcher->apply_tick_replay_timeframe_context(config.timeframe, false, false);
        } else {
            runtime.timeframe_switcher->apply_timeframe(config.timeframe, false);
        }
        checkpoint("startup.after_timeframe_apply");
        runtime.replay_controls->update_view();
        checkpoint("startup.after_update_view");
        // The panel, the terminal and the trade lines show the new account before the first step.
        runtime.trading()->workspace().refresh_trade_engine();
        checkpoint("startup.after_refresh_trade_engine");
        runtime.sync_replay_controls();
        // 19. Swap the windows.
        window->show();
        challenge->show_pending_start_message();
        if (manager_window_) {
            manager_window_->hide();
        }
        // Nothing is lost yet: closing before any change asks nothing.
        simulation_saving->mark_saved_state();
        // A candle start after the data's last candle cannot be kept: say where the replay stands instead.
        // (A tick start's candles end before the start: its ticks come from the tick file.)
        if (!tick && !source->empty() && *debug_replay_start_timestamp > source->row(source->size() - 1).time) {
            show_message("information", REPLAY_START_MOVED_TITLE,
                         replay_start_moved_text(*debug_replay_start_timestamp, source->row(source->size() - 1).time,
                                                 config.replay_timezone),
                         window);
        }
        return true;
    });
}

}  // namespace tav::app
