// indicators/ui/UiIndicatorDiagnostics.hpp
//
// The indicator manager's diagnostics port over the application's UI trace,
// large-candle diagnostic and tick UI profiler. Each question is the
// diagnostic's own switch, so nothing is gathered while it is off.
#pragma once

#include "indicators/IndicatorDiagnostics.hpp"
#include "ui/performance/DiagnosticClock.hpp"
#include "ui/performance/LargeCandleUiTimingDiagnostic.hpp"
#include "ui/performance/PerfUiTraceDiagnostic.hpp"
#include "ui/performance/TickUiProfiler.hpp"

namespace tav::indicators {

class UiIndicatorDiagnostics final : public IndicatorDiagnostics {
public:
    //! The process-wide diagnostics.
    UiIndicatorDiagnostics();
    UiIndicatorDiagnostics(ui::PerfUiTraceDiagnostic& trace, ui::LargeCandleUiTimingDiagnostic& large_candle,
                           ui::TickUiProfiler& profiler);

    [[nodiscard]] bool trace_on() const noexcept override { return trace_.enabled(); }
    [[nodiscard]] bool large_candle_on() const noexcept override {
        return large_candle_.enabled() && large_candle_.active_next_id().has_value();
    }
    [[nodiscard]] bool drag_profile_on() const noexcept override {
        return profiler_.enabled && profiler_.drag_active();
    }
    [[nodiscard]] double monotonic_ms() override;

    void trace(std::string_view event, const core::Json& fields, const IndicatorTraceOptions& options) override;
    void indicator_set_changed(const std::vector<std::pair<std::string, bool>>& indicators) override;
    void large_candle_segment(std::string_view name, double duration_ms) override;
    void large_candle_count(std::string_view name, std::int64_t amount) override;
    void drag_count(std::string_view name, std::int64_t amount) override;
    void drag_timing(std::string_view name, double duration_ms) override;
    void ema_calculation(const core::Json& fields) override;

private:
    ui::PerfUiTraceDiagnostic& trace_;
    ui::LargeCandleUiTimingDiagnostic& large_candle_;
    ui::TickUiProfiler& profiler_;
};

}  // namespace tav::indicators
