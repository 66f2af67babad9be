// ui/performance/DiagnosticClock.hpp
//
// The clocks every diagnostic reads, behind one port so that tests can step
// time by hand: a monotonic clock in seconds (arbitrary origin) for
// durations, and the wall clock for run ids, file names and timestamps.
#pragma once

#include <chrono>

namespace tav::ui {

class DiagnosticClock {
public:
    virtual ~DiagnosticClock() = default;
    //! Seconds of a monotonic high-resolution clock.
    [[nodiscard]] virtual double monotonic_seconds() = 0;
    [[nodiscard]] virtual std::chrono::system_clock::time_point wall_now() = 0;
};

//! The process's real clocks (steady_clock and system_clock); shared, thread-safe.
[[nodiscard]] DiagnosticClock& system_diagnostic_clock() noexcept;

}  // namespace tav::ui
