// news/news_chart_marker_range.hpp
//
// Which rows of a candle series the news markers are looked for in, and on
// which row an event's marker goes. The rows are those the chart's camera
// shows plus one visible width (and at least 5 rows) on each side, cut at the
// ends of the series; an event goes on the first bar that opens at or after
// it, the last bar when none does. Pure functions.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include "core/SeriesBase.hpp"
#include "core/UtcTime.hpp"

namespace tav::news {

//! Row positions, both inclusive.
struct DataframeIndexBounds {
    std::size_t first = 0;
    std::size_t last = 0;
    friend bool operator==(const DataframeIndexBounds&, const DataframeIndexBounds&) = default;
};

//! The bounds for `row_count` rows and a camera showing the logical indexes
//! `visible_start` to `visible_end`; nothing for no rows, a value that is not
//! finite, or a view wholly beside the rows.
[[nodiscard]] std::optional<DataframeIndexBounds> visible_dataframe_index_bounds(std::size_t row_count,
                                                                                 double visible_start,
                                                                                 double visible_end) noexcept;

//! The same over a series and any camera with `visible_start` and `visible_end`; nothing when either is missing.
template <class Camera>
[[nodiscard]] std::optional<DataframeIndexBounds> visible_dataframe_index_bounds(const core::SeriesBase* series,
                                                                                 const Camera* camera) noexcept {
    if (series == nullptr || camera == nullptr) return std::nullopt;
    return visible_dataframe_index_bounds(series->size(), static_cast<double>(camera->visible_start),
                                          static_cast<double>(camera->visible_end));
}

//! The row of the first time at or after `target`, else the last row; nothing for no rows.
[[nodiscard]] std::optional<double> logical_index_for_news_timestamp(std::span<const core::UtcTime> times,
                                                                     core::UtcTime target) noexcept;

}  // namespace tav::news
