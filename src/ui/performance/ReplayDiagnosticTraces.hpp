// ui/performance/ReplayDiagnosticTraces.hpp
//
// The hand-off trace (what historical context reaches tick replay, always
// logged) and the timeframe-switch trace (always stored, printed only while
// ORVD_TRACE_TIMEFRAME_SWITCH is "1"), plus the small fixed context the
// native telemetry attaches to its records. The shell owns one instance; the
// state it reads comes through provider callbacks bound by the composition
// root, so the traces exist before the rest of the shell.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::ui {

//! What a hand-off point saw of its candles: the count and the text forms of
//! the first and last timestamps (ignored when the count is 0).
struct HandoffCandles {
    std::size_t count = 0;
    std::string first_timestamp;
    std::string last_timestamp;
};

//! The candles of any sized range, with `time_text(element)` giving a timestamp's text.
template <class Range, class TimeText>
[[nodiscard]] HandoffCandles handoff_candles(const Range& candles, TimeText&& time_text) {
    HandoffCandles result;
    result.count = static_cast<std::size_t>(std::size(candles));
    if (result.count != 0) {
        result.first_timestamp = time_text(*std::begin(candles));
        result.last_timestamp = time_text(*std::prev(std::end(candles)));
    }
    return result;
}

//! The replay controller's state as the telemetry sees it.
struct ReplayRunState {
    bool running = false;
    std::string speed;  //!< text form of the current speed
};

//! Read by `perf_final_001b2_context`; an unset provider reads as empty.
struct TelemetryContextProviders {
    std::function<std::string()> symbol;
    std::function<std::string()> timeframe;
    //! nullopt when there is no replay controller or no state yet.
    std::function<std::optional<ReplayRunState>()> replay_state;
};

//! {symbol, timeframe, replay_running, replay_speed}; nothing else.
[[nodiscard]] core::Json perf_final_001b2_context(const TelemetryContextProviders& providers);

//! Plain text form of a value on a printed trace line: strings bare, true/false
//! as "True"/"False", null as "None", numbers as JSON, containers as JSON.
[[nodiscard]] std::string trace_value_text(const core::Json& value);

class ReplayDiagnosticTraces {
public:
    static constexpr std::size_t TIMEFRAME_SWITCH_TRACE_LIMIT = 100;

    explicit ReplayDiagnosticTraces(storage::EnvironmentLookup environment = storage::process_environment(),
                                    std::ostream* output = nullptr);

    //! Builds {stage, caller values..., candle_count, first_timestamp,
    //! last_timestamp}, keeps it as the point's latest entry and logs
    //! "Historical context handoff <entry as sorted JSON>". Returns the entry.
    core::Json trace_historical_context_handoff(std::string_view point, const core::Json& values = core::Json::object(),
                                                const std::optional<HandoffCandles>& candles = std::nullopt);

    //! Stores {event, caller values...} (the last 100 are kept) and, while the
    //! switch is on, prints "event=<event> key=value ..." and flushes.
    core::Json trace_timeframe_switch(std::string_view event, const core::Json& values = core::Json::object());

    [[nodiscard]] const std::map<std::string, core::Json>& historical_context_handoff_trace() const noexcept {
        return handoff_;
    }
    [[nodiscard]] const std::deque<core::Json>& last_timeframe_switch_trace() const noexcept { return switches_; }

private:
    storage::EnvironmentLookup environment_;
    std::ostream* output_;
    std::map<std::string, core::Json> handoff_;
    std::deque<core::Json> switches_;
};

}  // namespace tav::ui
