// drawing/DrawingTimeSource.hpp
//
// Where drawings learn which instant a logical x stands for, and back.
// Two kinds answer:
//   - an authoritative source, the chart, which converts through the
//     timestamp projection it keeps in step with its candles (appending new
//     candles, replacing the forming one), so a conversion is one search;
//   - a candle table: the open times of the candles shown, with the table's
//     timeframe giving the length of a single candle. Its projection is built
//     once when the source is made, so every conversion of one pass (a remap
//     or a save of thousands of drawings) shares it.
// A source is empty when it is absent, when the chart reports no candles, or
// when the table has no rows; an empty source places nothing.
//
// A source only reads what it was built from; a chart handed to `chart()`
// must outlive the source. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/UtcTime.hpp"
#include "ovt_engine/core/TimestampProjection.hpp"
#include "storage/TimeValue.hpp"

namespace tav::drawing {

//! What a chart offers drawings: its own conversions and its candle count.
class AuthoritativeTimeSource {
public:
    virtual ~AuthoritativeTimeSource() = default;
    //! The instant of a logical x, or nothing when the chart has no candles.
    [[nodiscard]] virtual std::optional<core::UtcTime> logical_to_drawing_time(double logical) const = 0;
    //! The logical x of an instant, extrapolated beyond both ends.
    [[nodiscard]] virtual double drawing_time_to_logical(core::UtcTime time) const = 0;
    //! The number of candles the chart shows.
    [[nodiscard]] virtual std::int64_t drawing_time_domain_size() const = 0;

protected:
    AuthoritativeTimeSource() = default;
    AuthoritativeTimeSource(const AuthoritativeTimeSource&) = default;
    AuthoritativeTimeSource& operator=(const AuthoritativeTimeSource&) = default;
};

//! The chart's side of the contract over the projection it caches: a chart
//! hands out one of these over its projection and its model's candle count.
class ProjectionTimeSource final : public AuthoritativeTimeSource {
public:
    //! The domain is the projection's own size.
    explicit ProjectionTimeSource(const ovt_engine::TimestampProjection& projection) noexcept
        : projection_(&projection), domain_size_(static_cast<std::int64_t>(projection.size())) {}
    ProjectionTimeSource(const ovt_engine::TimestampProjection& projection, std::int64_t domain_size) noexcept
        : projection_(&projection), domain_size_(domain_size) {}

    [[nodiscard]] std::optional<core::UtcTime> logical_to_drawing_time(double logical) const override;
    [[nodiscard]] double drawing_time_to_logical(core::UtcTime time) const override;
    [[nodiscard]] std::int64_t drawing_time_domain_size() const override { return domain_size_; }

private:
    const ovt_engine::TimestampProjection* projection_;
    std::int64_t domain_size_;
};

class DrawingTimeSource {
public:
    //! The absent source.
    DrawingTimeSource() noexcept = default;

    //! The chart as the source; it must outlive this object.
    [[nodiscard]] static DrawingTimeSource chart(const AuthoritativeTimeSource& chart) noexcept;
    //! A candle table: its open times and its "timeframe" attribute (a text
    //! such as "H1", any case; absent or empty means one minute).
    [[nodiscard]] static DrawingTimeSource candle_table(const core::CandleSeries& candles);
    //! A candle table given as a time column: values that are not times are
    //! left out of the projection but still count as rows.
    [[nodiscard]] static DrawingTimeSource candle_table(std::span<const storage::TimeValue> times,
                                                        std::optional<std::string_view> timeframe = std::nullopt);
    [[nodiscard]] static DrawingTimeSource candle_table(std::vector<core::UtcTime> times,
                                                        std::optional<std::string_view> timeframe = std::nullopt);

    [[nodiscard]] bool is_authoritative() const noexcept { return chart_ != nullptr; }
    [[nodiscard]] bool is_candle_table() const noexcept { return table_ != nullptr; }
    //! The domain size of a chart, the row count of a table, 0 when absent.
    [[nodiscard]] std::int64_t length() const;
    [[nodiscard]] bool empty() const { return length() <= 0; }

    //! The instant at a logical x; nothing for an empty source. ValueError
    //! "date value out of range" when it would leave the years 1..9999.
    [[nodiscard]] std::optional<core::UtcTime> time_at(double logical) const;
    //! The logical x of an instant, extrapolating beyond both ends; 0 for an
    //! empty source.
    [[nodiscard]] double logical_at(core::UtcTime time) const;

private:
    struct Table {
        ovt_engine::TimestampProjection projection;
        std::int64_t rows = 0;
    };

    const AuthoritativeTimeSource* chart_ = nullptr;
    std::shared_ptr<const Table> table_;
};

}  // namespace tav::drawing
