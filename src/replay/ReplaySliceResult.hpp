// replay/ReplaySliceResult.hpp
#pragma once

namespace tav::replay {

//! The outcome of one slice (or burst). A slice that did nothing is all defaults.
struct ReplaySliceResult {
    int units_executed = 0;
    double duration_ms = 0.0;
    bool budget_exhausted = false;
    bool interrupted = false;
    bool terminal_event = false;
    bool end_of_stream = false;

    friend bool operator==(const ReplaySliceResult&, const ReplaySliceResult&) = default;
};

}  // namespace tav::replay
