// replay/CallbackReplayUnitExecutor.cpp
#include "replay/CallbackReplayUnitExecutor.hpp"

#include "core/Errors.hpp"

namespace tav::replay {

CallbackReplayUnitExecutor::CallbackReplayUnitExecutor(std::string unit_name, ReplayUnitCallbacks callbacks)
    : unit_name_(std::move(unit_name)), callbacks_(std::move(callbacks)) {
    if (!callbacks_.can_step || !callbacks_.step_one || !callbacks_.force_final_state) {
        throw core::ValueError("A replay unit executor needs can_step, step_one and force_final_state");
    }
}

void CallbackReplayUnitExecutor::begin_slice() {
    if (callbacks_.begin_slice) {
        callbacks_.begin_slice();
    }
}

void CallbackReplayUnitExecutor::end_slice() {
    if (callbacks_.end_slice) {
        callbacks_.end_slice();
    }
}

void CallbackReplayUnitExecutor::playback_stopped(const ReplayWorkResult& result) {
    if (callbacks_.playback_stopped) {
        callbacks_.playback_stopped(result);
    }
}

}  // namespace tav::replay
