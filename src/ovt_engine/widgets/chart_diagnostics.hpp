// ovt_engine/widgets/chart_diagnostics.hpp
//
// The chart's timing hooks around its update request, paint handler and
// autoscale. They only run the wrapped operation for now: the chart calls
// them unconditionally, so the application's timing diagnostics can be
// attached here without touching the call sites.
#pragma once

#include <string_view>
#include <utility>

namespace tav::ovt_engine {

//! Wraps a chart widget operation under an event name.
template <class Operation>
decltype(auto) timed_chart_event(std::string_view /*event_name*/, Operation&& operation) {
    return std::forward<Operation>(operation)();
}

//! Wraps an operation that belongs to a named segment of a next-candle measurement.
template <class Operation>
decltype(auto) timed_next_segment(std::string_view /*segment_name*/, Operation&& operation) {
    return std::forward<Operation>(operation)();
}

}  // namespace tav::ovt_engine
