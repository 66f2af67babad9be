// replay/CandleReplayDiagnostics.hpp
//
// Where the candle replay reports to the opt-in timing diagnostics of the
// application (the UI timing trace and the large-candle diagnostic): the
// replay mutation envelope around each source event, the timed projection and
// event steps, the event segments and the end of a Next Candle request. It
// only observes: nothing here steers the replay, and every default does
// nothing. The replay holds none while every diagnostic is off; with one on,
// callers test `ui_trace_enabled()` before they gather fields for the trace.
//
// GUI thread only.
#pragma once

#include <string_view>

#include "core/Json.hpp"

namespace tav::replay {

class CandleReplayDiagnostics {
public:
    virtual ~CandleReplayDiagnostics() = default;

    //! Whether the UI timing trace is on; off, the trace hooks below are not called.
    [[nodiscard]] virtual bool ui_trace_enabled() const { return false; }
    //! The trace's context before a source event (the workspace's large-candle context).
    virtual void update_ui_trace_context() {}
    virtual void begin_replay_mutation(const core::Json& /*fields*/) {}
    virtual void annotate_replay_mutation(const core::Json& /*fields*/) {}
    virtual void finish_replay_mutation(std::string_view /*completion_reason*/) {}
    //! A timed replay step of the trace, with interaction "replay".
    virtual void record_replay_event(std::string_view /*event*/, double /*duration_ms*/, const core::Json& /*fields*/,
                                     bool /*force*/) {}

    //! One timed segment of a source event ("projection_ms" ... "event_total_ms").
    virtual void event_segment(std::string_view /*segment*/, double /*duration_ms*/) {}
    //! A segment of the open Next Candle run outside the events ("chart_model_publish_ms").
    virtual void next_candle_segment(std::string_view /*segment*/, double /*duration_ms*/) {}
    //! Whether a Next Candle run is open (callers time its segments only then).
    [[nodiscard]] virtual bool next_candle_open() const { return false; }
    //! A Next Candle request was published; the run waits for its paint.
    virtual void next_candle_processed() {}
    //! A Next Candle request failed at `reason`.
    virtual void next_candle_aborted(std::string_view /*reason*/) {}
};

}  // namespace tav::replay
