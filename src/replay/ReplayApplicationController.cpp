// replay/ReplayApplicationController.cpp
#include "replay/ReplayApplicationController.hpp"

#include "core/Errors.hpp"

namespace tav::replay {

namespace {

template <class F>
void require(const F& binding, std::string_view name) {
    if (!binding) {
        throw core::ValueError("ReplayApplicationController requires " + std::string(name));
    }
}

}  // namespace

ReplayApplicationController::ReplayApplicationController(ReplayManager& manager,
                                                         ReplayApplicationControllerBindings bindings)
    : manager_(&manager), bindings_(std::move(bindings)) {
    const auto& b = bindings_;
    require(b.replay_engine, "replay_engine");
    require(b.navigation_scheduler, "navigation_scheduler");
    require(b.mode, "mode");
    require(b.tick_position, "tick_position");
    require(b.engine_available, "engine_available");
    require(b.play, "play");
    require(b.pause, "pause");
    require(b.stop, "stop");
    require(b.restart, "restart");
    require(b.next_tick, "next_tick");
    require(b.next_bar, "next_bar");
    require(b.previous_bar, "previous_bar");
    require(b.home, "home");
    require(b.end, "end");
    require(b.set_speed, "set_speed");
    require(b.set_mode, "set_mode");
    require(b.change_timeframe, "change_timeframe");
    require(b.reset, "reset");
}

ReplayApplicationState ReplayApplicationController::state() const {
    auto& coordinator = playback_coordinator();
    ReplayApplicationState state;
    state.mode = bindings_.mode();
    state.current_position = manager_->current_bar();
    state.tick_position = bindings_.tick_position();
    state.is_running = coordinator.is_running();
    state.speed = coordinator.speed();
    const auto* scheduler = bindings_.navigation_scheduler();
    state.navigation_pending = scheduler != nullptr ? scheduler->pending_count() : 0;
    state.engine_available = bindings_.engine_available();
    return state;
}

void ReplayApplicationController::toggle() {
    if (state().is_running) {
        pause();
    } else {
        play();
    }
}

}  // namespace tav::replay
