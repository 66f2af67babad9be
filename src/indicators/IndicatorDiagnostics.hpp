// indicators/IndicatorDiagnostics.hpp
//
// What the indicator manager reports to the developer diagnostics: trace
// records of its calculations and publications, timed segments and counters
// of the large-candle run (the EMA's calculations among them), and the
// drag-profile counters of tick replay.
//
// The manager asks the matching `*_on` question before it reads a clock or
// gathers a single field, so a switched-off diagnostic costs one test and a
// manager without a port costs one null test. Every hook does nothing by
// default. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"

namespace tav::indicators {

struct IndicatorTraceOptions {
    std::optional<double> duration_ms;
    //! Written whatever the trace's sampling says.
    bool keep = false;
    //! Empty: the trace's last interaction.
    std::string_view interaction;
};

class IndicatorDiagnostics {
public:
    virtual ~IndicatorDiagnostics() = default;

    //! The UI trace is recording.
    [[nodiscard]] virtual bool trace_on() const noexcept { return false; }
    //! A large-candle run is open: segments and counters are taken.
    [[nodiscard]] virtual bool large_candle_on() const noexcept { return false; }
    //! A tick-replay drag profile is active.
    [[nodiscard]] virtual bool drag_profile_on() const noexcept { return false; }

    //! Milliseconds of a monotonic clock; asked only while one of the above is on.
    [[nodiscard]] virtual double monotonic_ms() { return 0.0; }

    virtual void trace(std::string_view /*event*/, const core::Json& /*fields*/,
                       const IndicatorTraceOptions& /*options*/) {}
    //! Each indicator as (type, visible), after the list or its chart changed.
    virtual void indicator_set_changed(const std::vector<std::pair<std::string, bool>>& /*indicators*/) {}
    virtual void large_candle_segment(std::string_view /*name*/, double /*duration_ms*/) {}
    virtual void large_candle_count(std::string_view /*name*/, std::int64_t /*amount*/) {}
    virtual void drag_count(std::string_view /*name*/, std::int64_t /*amount*/) {}
    virtual void drag_timing(std::string_view /*name*/, double /*duration_ms*/) {}
    //! One EMA calculation of a large-candle run (asked only while `large_candle_on`).
    virtual void ema_calculation(const core::Json& /*fields*/) {}
};

}  // namespace tav::indicators
