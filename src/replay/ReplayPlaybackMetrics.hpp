// replay/ReplayPlaybackMetrics.hpp
#pragma once

#include <cstdint>

namespace tav::replay {

//! Counters of continuous playback; all zero at creation. Wall and CPU seconds
//! cover closed running segments only (the snapshot adds the open one).
struct ReplayPlaybackMetrics {
    std::int64_t replay_units_executed = 0;
    std::int64_t tick_units_executed = 0;
    std::int64_t candle_units_executed = 0;
    std::int64_t slice_count = 0;
    double slice_duration_total_ms = 0.0;
    double replay_cpu_seconds = 0.0;
    double maximum_slice_duration_ms = 0.0;
    double current_pacing_debt_units = 0.0;
    double maximum_pacing_debt_units = 0.0;
    double discarded_pacing_debt_units = 0.0;
    std::int64_t interrupted_slices = 0;
    std::int64_t publication_count = 0;
    std::int64_t pause_count = 0;
    double pause_latency_total_ms = 0.0;
    double maximum_pause_latency_ms = 0.0;
    std::int64_t stop_count = 0;
    double stop_latency_total_ms = 0.0;
    double maximum_stop_latency_ms = 0.0;
    std::int64_t memory_usage_bytes = 0;
    std::int64_t peak_memory_usage_bytes = 0;
    double replay_wall_seconds = 0.0;
};

}  // namespace tav::replay
