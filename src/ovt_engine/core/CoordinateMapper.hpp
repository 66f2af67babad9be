// ovt_engine/core/CoordinateMapper.hpp
//
// Converts logical positions, prices and drawing times to widget pixels and
// back. Built for each use from the widget's records, which it only reads
// and which must outlive it. Screen y grows downwards, so higher prices have
// smaller y. Zero spacing or scale divide by 0.0001 instead of failing.
#pragma once

#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/ChartSpace.hpp"
#include "ovt_engine/core/TimestampProjection.hpp"
#include "ovt_engine/core/Viewport.hpp"
#include "storage/TimeValue.hpp"

namespace tav::ovt_engine {

class CoordinateMapper {
public:
    CoordinateMapper(const Camera& camera, const Viewport& viewport, const ChartSpace* chart_space = nullptr,
                     const TimestampProjection* timestamp_projection = nullptr) noexcept
        : camera_(&camera), viewport_(&viewport), chart_space_(chart_space), projection_(timestamp_projection) {}

    [[nodiscard]] double logical_to_screen_x(double logical) const noexcept;
    [[nodiscard]] double screen_to_logical_x(double x) const noexcept;
    [[nodiscard]] double price_to_screen_y(double price) const noexcept;
    [[nodiscard]] double screen_to_price_y(double y) const noexcept;

    //! With a projection its extrapolating `timestamp_to_logical`; without one the value
    //! as a float (a number or numeric text; anything else throws as the projection does).
    [[nodiscard]] double drawing_time_to_logical(const storage::TimeValue& value) const;
    [[nodiscard]] double drawing_time_to_screen_x(const storage::TimeValue& value) const {
        return logical_to_screen_x(drawing_time_to_logical(value));
    }
    //! With a projection its `logical_to_timestamp` (nothing when it is empty); without one
    //! the position itself as a float.
    [[nodiscard]] storage::TimeValue logical_to_drawing_time(double logical) const;

    [[nodiscard]] const Camera& camera() const noexcept { return *camera_; }
    [[nodiscard]] const Viewport& viewport() const noexcept { return *viewport_; }
    [[nodiscard]] const ChartSpace* chart_space() const noexcept { return chart_space_; }
    [[nodiscard]] const TimestampProjection* timestamp_projection() const noexcept { return projection_; }

private:
    //! The chart space's copy of the visible start when one is attached.
    [[nodiscard]] double visible_start() const noexcept {
        return chart_space_ != nullptr ? chart_space_->visible_start : camera_->visible_start;
    }

    const Camera* camera_;
    const Viewport* viewport_;
    const ChartSpace* chart_space_;
    const TimestampProjection* projection_;
};

}  // namespace tav::ovt_engine
