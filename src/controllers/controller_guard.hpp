// controllers/controller_guard.hpp
//
// The exception boundary of the controllers' event entry points. Chart
// presses, moves, releases, keys and the pan timer reach the controllers
// straight from Qt handlers; a failure inside one (a tool refusing a value,
// a damaged record, a bug) must end that one event, leave the controller in a
// consistent state and be logged, never unwind into the event loop.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "core/Log.hpp"

namespace tav::controllers {

inline constexpr std::string_view CONTROLLER_LOGGER = "ovt.drawing.controllers";

//! Runs `work`; on a failure logs "<what> failed: <reason>", runs `recover`
//! (itself guarded) and returns false.
template <class Work, class Recover>
bool run_controller_guarded(std::string_view what, Work&& work, Recover&& recover) noexcept {
    const char* reason = nullptr;
    std::string owned;
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::exception& error) {
        try {
            owned = error.what();
        } catch (...) {
            reason = "unknown error";
        }
    } catch (...) {
        reason = "unknown error";
    }
    try {
        core::get_logger(CONTROLLER_LOGGER)->error("{} failed: {}", what, reason != nullptr ? reason : owned);
    } catch (...) {
        // Logging itself failed; nothing else can report it.
    }
    try {
        std::forward<Recover>(recover)();
    } catch (...) {
        // The recovery only resets fields; a failure there leaves them as they are.
    }
    return false;
}

template <class Work>
bool run_controller_guarded(std::string_view what, Work&& work) noexcept {
    return run_controller_guarded(what, std::forward<Work>(work), [] {});
}

}  // namespace tav::controllers
