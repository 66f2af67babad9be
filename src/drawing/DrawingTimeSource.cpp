// drawing/DrawingTimeSource.cpp
#include "drawing/DrawingTimeSource.hpp"

#include <string>

namespace tav::drawing {

std::optional<core::UtcTime> ProjectionTimeSource::logical_to_drawing_time(double logical) const {
    return projection_->logical_to_timestamp(logical);
}

double ProjectionTimeSource::drawing_time_to_logical(core::UtcTime time) const {
    return projection_->timestamp_to_logical(time, true);
}

DrawingTimeSource DrawingTimeSource::chart(const AuthoritativeTimeSource& chart) noexcept {
    DrawingTimeSource source;
    source.chart_ = &chart;
    return source;
}

DrawingTimeSource DrawingTimeSource::candle_table(const core::CandleSeries& candles) {
    std::optional<std::string> timeframe;
    if (const core::SeriesAttributeValue* value = candles.attribute("timeframe");
        value != nullptr && value->is_string()) {
        timeframe = value->get<std::string>();
    }
    std::vector<core::UtcTime> times(candles.times().begin(), candles.times().end());
    return candle_table(std::move(times), timeframe ? std::optional<std::string_view>(*timeframe) : std::nullopt);
}

DrawingTimeSource DrawingTimeSource::candle_table(std::span<const storage::TimeValue> times,
                                                  std::optional<std::string_view> timeframe) {
    DrawingTimeSource source;
    source.table_ = std::make_shared<const Table>(
        Table{ovt_engine::TimestampProjection::from_values(times, timeframe), static_cast<std::int64_t>(times.size())});
    return source;
}

DrawingTimeSource DrawingTimeSource::candle_table(std::vector<core::UtcTime> times,
                                                  std::optional<std::string_view> timeframe) {
    DrawingTimeSource source;
    const auto rows = static_cast<std::int64_t>(times.size());
    source.table_ = std::make_shared<const Table>(
        Table{ovt_engine::TimestampProjection(std::move(times),
                                              ovt_engine::TimestampProjection::timeframe_interval(timeframe)),
              rows});
    return source;
}

std::int64_t DrawingTimeSource::length() const {
    if (chart_ != nullptr) {
        return chart_->drawing_time_domain_size();
    }
    return table_ != nullptr ? table_->rows : 0;
}

std::optional<core::UtcTime> DrawingTimeSource::time_at(double logical) const {
    if (empty()) {
        return std::nullopt;
    }
    if (chart_ != nullptr) {
        return chart_->logical_to_drawing_time(logical);
    }
    return table_->projection.logical_to_timestamp(logical);
}

double DrawingTimeSource::logical_at(core::UtcTime time) const {
    if (empty()) {
        return 0.0;
    }
    if (chart_ != nullptr) {
        return chart_->drawing_time_to_logical(time);
    }
    return table_->projection.timestamp_to_logical(time, true);
}

}  // namespace tav::drawing
