// app/ShellReplayDiagnostics.hpp
//
// The candle replay's diagnostic reports, delivered to the application's
// opt-in timing diagnostics: the UI timing trace (OVT_PERF_UI_TRACE) gets the
// replay mutation envelopes and the timed replay steps, the large-candle
// diagnostic (OVT_PERF_DIAG_LARGE_CANDLE) the event segments and the end of
// each Next Candle request. Each switch was read once, when its diagnostic was
// created; off, every report is one flag test. A diagnostic that fails is
// logged and skipped: observing never changes the replay.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "replay/CandleReplayDiagnostics.hpp"

namespace tav::ui {
class LargeCandleUiTimingDiagnostic;
class PerfUiTraceDiagnostic;
}  // namespace tav::ui

namespace tav::app {

class ShellReplayDiagnostics final : public replay::CandleReplayDiagnostics {
public:
    //! `context` gives the workspace's large-candle context, read when a trace or a run needs it.
    ShellReplayDiagnostics(tav::ui::PerfUiTraceDiagnostic& trace, tav::ui::LargeCandleUiTimingDiagnostic& large_candle,
                           std::function<core::Json()> context);

    [[nodiscard]] bool ui_trace_enabled() const override;
    void update_ui_trace_context() override;
    void begin_replay_mutation(const core::Json& fields) override;
    void annotate_replay_mutation(const core::Json& fields) override;
    void finish_replay_mutation(std::string_view completion_reason) override;
    void record_replay_event(std::string_view event, double duration_ms, const core::Json& fields,
                             bool force) override;
    void event_segment(std::string_view segment, double duration_ms) override;
    void next_candle_segment(std::string_view segment, double duration_ms) override;
    [[nodiscard]] bool next_candle_open() const override;
    void next_candle_processed() override;
    void next_candle_aborted(std::string_view reason) override;

    //! The Next Candle command in candle replay: opens a run with the large-candle context.
    void begin_next_candle();

private:
    template <class Body>
    void observe(std::string_view what, Body&& body) noexcept;

    tav::ui::PerfUiTraceDiagnostic* trace_;
    tav::ui::LargeCandleUiTimingDiagnostic* large_candle_;
    std::function<core::Json()> context_;
};

}  // namespace tav::app
