// replay/ReplayShell.cpp
#include "replay/ReplayShell.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "core/Errors.hpp"
#include "core/Log.hpp"

namespace tav::replay {

namespace {

const std::shared_ptr<spdlog::logger>& shell_logger() {
    static const auto logger = core::get_logger("replay.commands");
    return logger;
}

CandleReplayNavigationHooks navigation_hooks(ReplayShell& shell, const ReplayShellPorts& ports) {
    CandleReplayNavigationHooks hooks;
    hooks.clear_navigation_scheduler_queue = [&shell] { shell.clear_navigation_scheduler(); };
    hooks.cancel_tick_next_bar = ports.cancel_tick_next_bar;
    return hooks;
}

//! The speed a selector text names: a supported speed whose label is the text,
//! otherwise the text's decimal digits read as an integer (1 when there are
//! none); none when the digits do not fit an integer.
std::optional<ReplaySpeedValue> speed_from_text(const ReplayPlaybackCoordinator& coordinator, std::string_view text) {
    for (const auto& speed : coordinator.supported_speeds()) {
        if (replay_speed_label(speed) == text) {
            return speed;
        }
    }
    std::string digits;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            digits.push_back(c);
        }
    }
    if (digits.empty()) {
        return ReplaySpeedValue{std::int64_t{1}};
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return ReplaySpeedValue{value};
}

}  // namespace

ReplayShell::ReplayShell(CandleReplayStep& step, CandleReplaySchedule schedule, ReplayShellPorts ports,
                         std::optional<CandleReplayCoordinatorOptions> navigation_options)
    : step_(&step),
      ports_(std::move(ports)),
      navigation_(step, std::move(schedule), navigation_hooks(*this, ports_), navigation_options) {
    if (!ports_.can_step_forward) {
        throw core::ValueError("ReplayShell requires can_step_forward");
    }
    if (!ports_.engine_available) {
        throw core::ValueError("ReplayShell requires engine_available");
    }
    if (!ports_.make_navigation_scheduler) {
        throw core::ValueError("ReplayShell requires make_navigation_scheduler");
    }

    ReplayApplicationControllerBindings bindings;
    bindings.replay_engine = [this] { return state_.tick_replay_engine; };
    bindings.navigation_scheduler = [this] { return scheduler_.get(); };
    bindings.mode = [this] { return state_.replay_mode; };
    bindings.tick_position = [this] { return tick_position(); };
    bindings.engine_available = [this] { return ports_.engine_available(); };
    bindings.play = [this] { execute_replay_play(); };
    bindings.pause = [this] { execute_replay_pause(); };
    bindings.stop = [this] { execute_replay_stop(); };
    bindings.restart = [this] { execute_replay_restart(); };
    bindings.next_tick = [this] { return execute_replay_next_tick(); };
    bindings.next_bar = [this] { execute_replay_next_bar(); };
    bindings.previous_bar = [this] { execute_replay_previous_bar(); };
    bindings.home = [this] { execute_replay_home_command(); };
    bindings.end = [this] { execute_replay_end_command(); };
    bindings.set_speed = [this](const ReplaySpeedValue& speed) { execute_replay_speed_change(speed); };
    bindings.set_mode = [this](const std::string& mode) { return set_replay_mode(mode); };
    bindings.change_timeframe = [this](const std::string& timeframe) {
        if (ports_.change_timeframe) {
            ports_.change_timeframe(timeframe);
        }
    };
    bindings.reset = [this] { execute_replay_reset(); };
    controller_ = std::make_unique<ReplayApplicationController>(*step.context().replay_manager, std::move(bindings));
}

ReplayNavigationScheduler& ReplayShell::replay_nav_scheduler() {
    if (!scheduler_) {
        ReplayNavigationOperations operations;
        operations.next_step = [this] { execute_next_candle_step(); };
        operations.previous_step = [this] { execute_previous_candle_step(); };
        operations.home = [this] { (void)execute_replay_home(); };
        operations.end = [this] { (void)execute_replay_end(); };
        scheduler_ = ports_.make_navigation_scheduler(std::move(operations));
        if (!scheduler_) {
            throw core::RuntimeError("The navigation scheduler factory made no scheduler");
        }
        if (ports_.sync_simulation_runtime_references) {
            ports_.sync_simulation_runtime_references();
        }
    }
    return *scheduler_;
}

void ReplayShell::clear_navigation_scheduler() {
    if (scheduler_) {
        scheduler_->clear();
    }
}

std::optional<std::int64_t> ReplayShell::tick_position() const {
    if (state_.tick_replay_engine == nullptr) {
        return std::nullopt;
    }
    return state_.tick_replay_engine->statistics().current_tick_index.value_or(-1);
}

void ReplayShell::sync_controls() const {
    if (step_->workspace().sync_replay_controls) {
        step_->workspace().sync_replay_controls();
    }
}

void ReplayShell::show_status(std::string_view text) const {
    if (step_->workspace().show_status_message) {
        step_->workspace().show_status_message(std::string(text));
    }
}

bool ReplayShell::refuse_in_tick_replay() {
    if (!is_tick_replay_mode()) {
        return false;
    }
    show_status(TICK_REPLAY_SEEK_UNAVAILABLE_MESSAGE);
    return true;
}

// --- entry points -------------------------------------------------------------

void ReplayShell::next_candle() {
    if (ports_.time_next_bar) {
        ports_.time_next_bar(step_->context().timeframe_manager->current_timeframe(),
                             [this] { controller_->next_bar(); });
        return;
    }
    controller_->next_bar();
}

void ReplayShell::toggle_replay_from_panel() {
    if (navigation_.active()) {
        execute_replay_pause();
        return;
    }
    controller_->toggle();
}

bool ReplayShell::change_replay_speed(std::string_view text) {
    const auto speed = speed_from_text(coordinator(), text);
    try {
        if (!speed) {
            throw core::ValueError("Unsupported replay speed: " + printed_speed_value(std::string(text)));
        }
        controller_->set_speed(*speed);
        return true;
    } catch (const core::ValueError& error) {
        shell_logger()->warn("Replay speed {} refused; keeping the current speed: {}",
                                printed_speed_value(std::string(text)), error.what());
        show_status(error.what());
        sync_controls();
        return false;
    }
}

// --- executors ----------------------------------------------------------------

void ReplayShell::execute_replay_play() {
    if (navigation_.active()) {
        return;
    }
    // The candles shown: the projection in candle replay, the tick replay's own table in tick replay.
    const auto& active = step_->context().active_df;
    const bool shown = is_tick_replay_mode() ? ports_.tick_candles_present && ports_.tick_candles_present()
                                             : active && !active->empty();
    auto& playback = coordinator();
    if (shown && !playback.is_running()) {
        if (auto* engine = tick_engine(); engine != nullptr && engine->is_open()) {
            engine->play();
        }
        playback.start();
    }
    sync_controls();
}

void ReplayShell::execute_replay_pause() {
    const bool tick_next_bar_was_running = ports_.tick_next_bar_running && ports_.tick_next_bar_running();
    const bool candle_navigation_was_active = navigation_.active();
    navigation_.cancel("pause", true);
    navigation_.clear_queue();
    if (auto* engine = tick_engine(); engine != nullptr && engine->is_open()) {
        engine->pause();
    }
    // A cancelled tick next-bar has published what it processed already.
    const bool force = !(tick_next_bar_was_running && !candle_navigation_was_active);
    coordinator().interrupt("pause", force);
    sync_controls();
    if (ports_.refresh_terminal_tables) {
        ports_.refresh_terminal_tables();
    }
}

void ReplayShell::execute_replay_restart() {
    if (refuse_in_tick_replay()) {
        return;
    }
    (void)step_->execute_home();
    execute_replay_play();
}

std::optional<ReplayWorkResult> ReplayShell::execute_replay_next_tick() {
    if (tick_engine() == nullptr || !ports_.tick_mode_step) {
        return std::nullopt;
    }
    return ports_.tick_mode_step();
}

void ReplayShell::execute_replay_next_bar() {
    if (!ports_.can_step_forward()) {
        return;
    }
    const bool tick = is_tick_replay_mode();
    if (tick && ports_.tick_next_bar_running && ports_.tick_next_bar_running()) {
        return;
    }
    if (!tick && navigation_.active()) {
        return;
    }
    if (!tick && ports_.begin_next_candle) {
        ports_.begin_next_candle();
    }
    coordinator().interrupt("next_bar");
    if (tick) {
        if (auto* engine = tick_engine(); engine != nullptr) {
            if (engine->is_open()) {
                engine->pause();
            }
            replay_nav_scheduler().request_next();
        }
        return;
    }
    (void)navigation_.request_next_candle();
}

void ReplayShell::execute_replay_previous_bar() { show_status(PREVIOUS_BAR_DISABLED_MESSAGE); }

void ReplayShell::absolute_command(bool home) {
    if (refuse_in_tick_replay()) {
        return;
    }
    navigation_.cancel(home ? "home navigation" : "end navigation", false);
    coordinator().interrupt("seek");
    auto& scheduler = replay_nav_scheduler();
    if (home) {
        scheduler.request_home();
    } else {
        scheduler.request_end();
    }
}

void ReplayShell::execute_replay_home_command() { absolute_command(true); }

void ReplayShell::execute_replay_end_command() { absolute_command(false); }

void ReplayShell::execute_replay_speed_change(const ReplaySpeedValue& speed) {
    step_->context().replay_manager->set_speed(speed);
    sync_controls();
}

std::string ReplayShell::set_replay_mode(const std::string& mode) {
    navigation_.cancel("replay mode change");
    state_.replay_mode = mode;
    return state_.replay_mode;
}

void ReplayShell::execute_replay_reset() { step_->context().replay_manager->reset(); }

// --- the scheduler's operations -------------------------------------------------

void ReplayShell::execute_next_candle_step() {
    if (is_tick_replay_mode()) {
        if (ports_.tick_next_bar) {
            ports_.tick_next_bar();
        }
        return;
    }
    if (navigation_.active()) {
        return;
    }
    (void)navigation_.request_next_candle();
}

void ReplayShell::execute_previous_candle_step() { show_status(PREVIOUS_BAR_DISABLED_MESSAGE); }

bool ReplayShell::execute_replay_home() {
    // The mode may have changed between the request and its drain.
    if (refuse_in_tick_replay()) {
        return false;
    }
    return step_->execute_home();
}

bool ReplayShell::execute_replay_end() {
    if (refuse_in_tick_replay()) {
        return false;
    }
    return step_->execute_end();
}

}  // namespace tav::replay
