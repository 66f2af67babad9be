// news/news_chart_marker_range.cpp
#include "news/news_chart_marker_range.hpp"

#include <algorithm>

namespace tav::news {

std::optional<DataframeIndexBounds> visible_dataframe_index_bounds(std::size_t row_count, double visible_start,
                                                                   double visible_end) noexcept {
    if (row_count == 0 || !std::isfinite(visible_start) || !std::isfinite(visible_end)) return std::nullopt;
    const double last_row = static_cast<double>(row_count - 1);
    if (visible_end < 0.0 || visible_start > last_row) return std::nullopt;
    // Both values lie within [-inf, last_row] and [0, +inf] here; truncation toward zero,
    // then clamping, keeps every conversion in range.
    const double first_value = std::max(0.0, std::trunc(visible_start));
    const auto first = static_cast<std::size_t>(std::min(first_value, last_row));
    const double end_value = std::max(static_cast<double>(first), std::trunc(visible_end));
    const auto last = static_cast<std::size_t>(std::min(last_row, end_value));
    const std::size_t buffer = std::max<std::size_t>(5, last - first);
    return DataframeIndexBounds{first > buffer ? first - buffer : 0, std::min(row_count - 1, last + buffer)};
}

std::optional<double> logical_index_for_news_timestamp(std::span<const core::UtcTime> times,
                                                       core::UtcTime target) noexcept {
    if (times.empty()) return std::nullopt;
    const auto at = std::lower_bound(times.begin(), times.end(), target);
    const auto row = at == times.end() ? times.size() - 1 : static_cast<std::size_t>(at - times.begin());
    return static_cast<double>(row);
}

}  // namespace tav::news
