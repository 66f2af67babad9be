// replay/PreparationState.hpp
//
// The state of the background tick preparation (IDLE, REQUESTED, PREPARING)
// and the outcomes of one finished work (READY, CANCELLED, STALE, FAILED).
#pragma once

#include <string_view>

#include "core/Errors.hpp"

namespace tav::replay {

enum class PreparationState { IDLE, REQUESTED, PREPARING, READY, CANCELLED, STALE, FAILED };

//! Each value's text is its name.
[[nodiscard]] constexpr std::string_view preparation_state_text(PreparationState state) noexcept {
    switch (state) {
        case PreparationState::IDLE:
            return "IDLE";
        case PreparationState::REQUESTED:
            return "REQUESTED";
        case PreparationState::PREPARING:
            return "PREPARING";
        case PreparationState::READY:
            return "READY";
        case PreparationState::CANCELLED:
            return "CANCELLED";
        case PreparationState::STALE:
            return "STALE";
        case PreparationState::FAILED:
            return "FAILED";
    }
    return "IDLE";
}

//! Ends a cancelled preparation inside the worker; never leaves the coordinator.
class PreparationCancelled : public core::RuntimeError {
public:
    PreparationCancelled() : core::RuntimeError("Tick timeframe preparation was cancelled.") {}
};

}  // namespace tav::replay
