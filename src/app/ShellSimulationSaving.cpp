// app/ShellSimulationSaving.cpp

#include "app/ShellSimulationSaving.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>
#include <variant>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellJournal.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellState.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/SimulationChartSections.hpp"
#include "app/SimulationJournalPorts.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "app/WorkspaceLayoutManager.hpp"
#include "core/Log.hpp"
#include "drawing/drawing_persistence.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicators/IndicatorManager.hpp"
#include "indicators/SessionIndicator.hpp"
#include "ovt_engine/viewport/ViewportController.hpp"
#include "replay/ReplayApplicationState.hpp"
#include "replay/ReplaySpeedPreset.hpp"
#include "storage/DataManager.hpp"
#include "storage/UserDataManager.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {
namespace {

auto shell_simulation_saving_logger() { return core::get_logger("tavrello.simulation_save"); }

using tav::ui::qs;

core::UtcTime wall_clock_now() {
    return std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now());
}

//! The saved speed: the integer, none at MAX.
std::optional<int> saved_speed(const replay::ReplaySpeedValue& speed) {
    if (const auto* preset = std::get_if<replay::ReplaySpeedPreset>(&speed)) {
        return replay::is_max(*preset) ? std::nullopt : std::optional<int>(replay::numeric_multiplier(*preset));
    }
    if (const auto* number = std::get_if<std::int64_t>(&speed)) {
        return static_cast<int>(*number);
    }
    const std::string& text = std::get<std::string>(speed);
    if (text == replay::MAX_REPLAY_SPEED) {
        return std::nullopt;
    }
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return 1;
    }
}

//! Every field of `entry` (the 26 members of its form), texts and numbers as they stand.
void feed_journal_entry(const journal::JournalEntry& e, setup::ContentDigestFeed& feed) {
    for (const std::string* text : {&e.trade_id, &e.entry_time, &e.exit_time, &e.direction, &e.notes, &e.setup_tag,
                                    &e.mistake_tag, &e.screenshot_path, &e.order_number}) {
        feed.text(*text);
    }
    for (const std::optional<double>* figure :
         {&e.profit_loss, &e.entry_commission, &e.exit_commission, &e.total_commission, &e.long_swap_rate,
          &e.short_swap_rate, &e.accumulated_swap, &e.final_swap, &e.gross_profit, &e.total_costs, &e.net_profit,
          &e.rr, &e.required_margin, &e.used_margin_at_entry, &e.equity_at_entry}) {
        feed.figure(*figure);
    }
    feed.whole(e.swap_days);
    feed.json(e.spread_snapshot);
}

}  // namespace

ShellSimulationSaving::ShellSimulationSaving(ShellState& shell, CriticalPresenter critical)
    : shell_(&shell), critical_(std::move(critical)) {
    saver_ = std::make_unique<setup::SimulationSaver>(
        *shell.session_manager, *this, [this] { return collect_document(); },
        [this] { return shell_->replay_runtime ? shell_->replay_runtime->session_dataset().symbol : std::string(); });
}

bool ShellSimulationSaving::save_simulation_shortcut() {
    if (!saver_->save_simulation_shortcut(wall_clock_now())) return false;
    mark_saved_state();
    return true;
}

bool ShellSimulationSaving::save_simulation_as() {
    if (!saver_->save_simulation_as(wall_clock_now())) return false;
    mark_saved_state();
    return true;
}

void ShellSimulationSaving::mark_saved_state() {
    // Taken after the save's own journal line, which belongs to the saved state.
    try {
        saved_content_ = setup::simulation_content_digest(capture_inputs());
    } catch (const std::exception& error) {
        shell_simulation_saving_logger()->warn("The saved simulation state could not be read back: {}", error.what());
        saved_content_.reset();
    }
}

bool ShellSimulationSaving::has_unsaved_changes() const {
    if (!has_window() || !shell_->replay_runtime || shell_->replay_runtime->trading() == nullptr) return false;
    try {
        return !saved_content_ || setup::simulation_content_digest(capture_inputs()) != *saved_content_;
    } catch (const std::exception& error) {
        shell_simulation_saving_logger()->warn("The simulation state could not be compared with the saved one: {}", error.what());
        return true;
    }
}

setup::SimulationCaptureInputs ShellSimulationSaving::capture_inputs() const {
    ReplayWorkspaceWindow* window = shell_->workspace_window.data();
    ShellReplayRuntime* runtime = shell_->replay_runtime.get();
    if (window == nullptr || runtime == nullptr || runtime->trading() == nullptr) {
        throw std::runtime_error("no simulation is running");
    }
    trading_ui::TradingWorkspace& trading = runtime->trading()->workspace();

    setup::SimulationCaptureInputs inputs;
    inputs.config = &window->config();
    // The running session's own dataset: the setup window may hold another one by now.
    inputs.selection = &runtime->session_dataset().selection;
    inputs.symbol = runtime->session_dataset().symbol;
    if (inputs.symbol.empty()) {
        inputs.symbol = window->config().symbol;
    }

    // One observation of the replay.
    setup::ReplayObservation& replay = inputs.replay;
    const replay::ReplayApplicationState observed = runtime->replay_application_controller().state();
    replay.mode = observed.mode;
    replay.current_index = observed.current_position;
    replay.tick_index = observed.tick_position.value_or(-1);
    replay.speed = saved_speed(observed.speed);
    // The position is the last revealed one-minute row, not the start of the
    // candle it forms on the chart: a restore seeks that instant, so a save in
    // the middle of an hour reopens at the same minute.
    const auto frame = runtime->shown_candles();
    replay.current_timestamp = runtime->current_session_reference_datetime();

    setup::SimulationTradingState& state = inputs.trading;
    state.account = &trading.account_manager();
    state.positions = &trading.position_manager();
    state.pending_orders = &trading.pending_order_manager();
    state.draft = &trading.draft_order();
    state.draft_entry_snapshot = trading.draft_entry_snapshot();
    state.trade_ids = trading.trade_id_generator().get();
    state.history = trading.history();
    state.leverage = trading.engines().leverage.get();
    state.margin = trading.engines().margin.get();
    state.stop_out = trading.engines().stop_out.get();
    state.commission = trading.engines().commission.get();
    state.swap = trading.engines().swap.get();
    state.active_trade_id = trading.active_trade_id();
    state.journal_messages = &trading.journal_messages();

    const storage::UserDataManager* user_data = shell_->user_data_manager.get();
    inputs.portable_path = [user_data](const std::filesystem::path& path) {
        if (path.empty()) {
            return std::string();
        }
        return user_data != nullptr ? user_data->to_portable_path(path) : path.string();
    };

    setup::SimulationCaptureContributors& sections = inputs.contributors;
    ovt_engine::OVTChartWidget* chart = runtime->chart();
    if (chart != nullptr) {
        sections.chart = [chart]() -> std::optional<setup::ChartWorkspaceCapture> {
            return capture_chart_workspace(*chart);
        };
    }
    const bool follow_fallback = shell_->auto_follow_current_candle;
    sections.auto_follow = [chart, follow_fallback] {
        if (chart == nullptr || !chart->viewport_controller) {
            return follow_fallback;
        }
        return chart->viewport_controller->policy() == ovt_engine::ViewportPolicy::REPLAY_FOLLOWING;
    };
    if (auto* tools = dynamic_cast<WorkspaceDrawingTools*>(shell_->shell_context.drawing.get())) {
        sections.drawings = [tools, frame]() -> core::Json {
            const drawing::DrawingTimeSource source =
                frame ? drawing::DrawingTimeSource::candle_table(*frame) : drawing::DrawingTimeSource();
            return drawing::serialize_all(source, tools->drawing_scene());
        };
    }
    if (ShellIndicators* indicators = shell_->indicators.get()) {
        sections.indicators = [indicators] { return indicators->indicator_manager().to_configs(); };
        sections.session_indicator = [indicators] { return indicators->session_indicator().to_config(); };
        sections.session_manager_v2 = [indicators] { return indicators->session_presets().export_state(); };
    }
    if (ShellChallenge* challenge = shell_->challenge.get()) {
        sections.challenge = [challenge] { return challenge->capture_for_save(); };
    }
    if (ShellJournal* journal = shell_->journal.get()) {
        sections.legacy_journal = [journal] {
            core::Json entries = core::Json::array();
            for (const journal::JournalEntry& entry : std::as_const(journal->legacy_journal()).entries()) {
                entries.push_back(entry.to_json());
            }
            return entries;
        };
        sections.legacy_journal_entries = [journal](const std::function<void(const core::Json&)>& take) {
            for (const journal::JournalEntry& entry : std::as_const(journal->legacy_journal()).entries()) {
                take(entry.to_json());
            }
        };
        sections.legacy_journal_digest = [journal](setup::ContentDigestFeed& feed) {
            const auto& entries = std::as_const(journal->legacy_journal()).entries();
            for (const journal::JournalEntry& entry : entries) feed_journal_entry(entry, feed);
            return entries.size();
        };
        const setup::PortablePathFn portable = inputs.portable_path;
        sections.journal_workspace = [journal, portable] {
            return capture_journal_workspace(journal->service(), &journal->review_actions(), portable);
        };
        sections.journal_context = [journal] { return capture_journal_context(journal->queue(), journal->panel()); };
    }
    WorkspaceLayoutManager* layout = shell_->workspace_layout_manager.get();
    sections.workspace_state = [layout, window]() -> core::Json {
        const core::Json extra = window->workspace_extra_state();
        return layout != nullptr ? layout->capture(*window, extra) : core::Json::object();
    };
    return inputs;
}

core::Json ShellSimulationSaving::collect_document() const {
    return setup::collect_workspace_state(capture_inputs());
}

bool ShellSimulationSaving::has_window() const { return !shell_->workspace_window.isNull(); }

void ShellSimulationSaving::end_chart_trade_interaction(std::string_view reason) {
    if (shell_->replay_runtime && shell_->replay_runtime->trading() != nullptr) {
        (void)shell_->replay_runtime->trading()->workspace().clear_chart_trade_interaction(reason);
    }
}

std::optional<std::filesystem::path> ShellSimulationSaving::choose_save_path(const std::filesystem::path& proposed,
                                                                             std::string_view title,
                                                                             std::string_view filter) {
    WorkspacePrompts* prompts = shell_->shell_context.prompts.get();
    if (prompts == nullptr) {
        return std::nullopt;
    }
    const std::optional<QString> chosen = prompts->save_file(shell_->workspace_window.data(), qs(title),
                                                             QString::fromStdString(proposed.string()), qs(filter));
    if (!chosen || chosen->isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen->toStdString());
}

void ShellSimulationSaving::record_telemetry(std::string_view event, const core::Json& fields) {
    tav::ui::PerfFinal001B2Telemetry* telemetry = shell_->perf_final_001b2_telemetry.get();
    if (telemetry != nullptr && telemetry->enabled()) {
        telemetry->record(event, fields);
    }
}

void ShellSimulationSaving::show_critical(std::string_view title, const std::string& text) {
    if (critical_) {
        critical_(qs(title), QString::fromStdString(text));
    }
}

void ShellSimulationSaving::show_status_message(const std::string& text, int timeout_ms) {
    if (ReplayWorkspaceWindow* window = shell_->workspace_window.data()) {
        window->statusBar()->showMessage(QString::fromStdString(text), timeout_ms);
    }
}

void ShellSimulationSaving::log_journal(std::string_view line) {
    if (shell_->replay_runtime && shell_->replay_runtime->trading() != nullptr) {
        shell_->replay_runtime->trading()->workspace().log_journal(std::string(line));
    }
}

}  // namespace tav::app
