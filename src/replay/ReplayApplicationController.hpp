// replay/ReplayApplicationController.hpp
//
// The one entry of every replay command: the control panel, the keyboard,
// the chart widget, simulation start and session restore all call it, and
// each command goes to exactly one executor given at construction. The
// controller owns no replay state and runs no replay algorithm; it only
// assembles the observation of the replay from the services that own it.
// Everything it holds is fixed at construction. GUI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "replay/ReplayApplicationState.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/ReplayNavigationScheduler.hpp"
#include "replay/ReplayPlaybackCoordinator.hpp"
#include "replay/ReplayWorkResult.hpp"
#include "replay/TickReplayEngine.hpp"

namespace tav::replay {

//! The providers and executors, each by name; every one is required.
struct ReplayApplicationControllerBindings {
    // providers
    std::function<TickReplayEngine*()> replay_engine;
    std::function<ReplayNavigationScheduler*()> navigation_scheduler;
    std::function<std::string()> mode;
    std::function<std::optional<std::int64_t>()> tick_position;
    std::function<bool()> engine_available;
    // commands
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void()> stop;
    std::function<void()> restart;
    //! What the tick step did; none outside tick replay.
    std::function<std::optional<ReplayWorkResult>()> next_tick;
    std::function<void()> next_bar;
    std::function<void()> previous_bar;
    std::function<void()> home;
    std::function<void()> end;
    std::function<void(const ReplaySpeedValue&)> set_speed;
    //! Answers the mode stored.
    std::function<std::string(const std::string&)> set_mode;
    std::function<void(const std::string&)> change_timeframe;
    std::function<void()> reset;
};

class ReplayApplicationController {
public:
    //! `manager` (and its coordinator) must outlive the controller. Throws
    //! core::ValueError "ReplayApplicationController requires <name>" for an empty binding.
    ReplayApplicationController(ReplayManager& manager, ReplayApplicationControllerBindings bindings);
    ReplayApplicationController(const ReplayApplicationController&) = delete;
    ReplayApplicationController& operator=(const ReplayApplicationController&) = delete;

    [[nodiscard]] ReplayManager& replay_manager() const noexcept { return *manager_; }
    [[nodiscard]] ReplayPlaybackCoordinator& playback_coordinator() const noexcept {
        return manager_->playback_coordinator();
    }
    //! The current objects from their providers; either may be null.
    [[nodiscard]] TickReplayEngine* replay_engine() const { return bindings_.replay_engine(); }
    [[nodiscard]] ReplayNavigationScheduler* navigation_scheduler() const { return bindings_.navigation_scheduler(); }

    [[nodiscard]] ReplayApplicationState state() const;

    void play() { bindings_.play(); }
    void pause() { bindings_.pause(); }
    void stop() { bindings_.stop(); }
    void restart() { bindings_.restart(); }
    std::optional<ReplayWorkResult> next_tick() { return bindings_.next_tick(); }
    void next_bar() { bindings_.next_bar(); }
    void previous_bar() { bindings_.previous_bar(); }
    void home() { bindings_.home(); }
    void end() { bindings_.end(); }
    void reset() { bindings_.reset(); }
    //! Passed on unchanged.
    void set_speed(const ReplaySpeedValue& speed) { bindings_.set_speed(speed); }
    std::string set_mode(std::string_view mode) { return bindings_.set_mode(std::string(mode)); }
    void change_timeframe(std::string_view timeframe) { bindings_.change_timeframe(std::string(timeframe)); }
    //! Pause while the coordinator runs, otherwise play.
    void toggle();

private:
    ReplayManager* manager_;
    ReplayApplicationControllerBindings bindings_;
};

}  // namespace tav::replay
