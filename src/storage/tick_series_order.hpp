// storage/tick_series_order.hpp
//
// The time order the tick store keeps its series in.
#pragma once

#include "core/TickSeries.hpp"

namespace tav::storage {

//! `series` ordered by time; rows with equal times keep their order.
[[nodiscard]] core::TickSeries stable_sorted_ticks(core::TickSeries series);

}  // namespace tav::storage
