// drawing/FibonacciTool.hpp
//
// What the Fibonacci retracement and extension share: their look
// (FibonacciRetracementAppearance), a set of enabled ratios and the levels
// derived from them. Every ratio r gives one horizontal level at
// origin + swing × r across the tool's time span; the tool says where its
// origin, swing and span come from and keeps its own anchors. Levels are
// derived on every call, never cached.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DerivedLevel.hpp"
#include "drawing/DrawingTool.hpp"
#include "drawing/FibonacciRetracementAppearance.hpp"

namespace tav::drawing {

//! `Tool` offers a static `validated_levels` (the level rule under its own name).
template <class Tool, class Geometry>
class FibonacciTool : public DrawingTool<Tool, Geometry, FibonacciRetracementAppearance> {
public:
    //! Property key to its settings, every entry editable: the registry's
    //! table, the same for both tools.
    [[nodiscard]] static const core::Json& property_schema();

    [[nodiscard]] const std::vector<double>& enabled_levels() const noexcept { return enabled_levels_; }
    //! Validates (raises on failure); false when the result equals the current
    //! list; renews `updated_at`. Not blocked by the lock.
    bool set_enabled_levels(const std::vector<double>& levels);

    //! One level per enabled ratio, ascending ratio.
    [[nodiscard]] std::vector<DerivedLevel> derived_levels() const;

    //! The time span across, the lowest and highest level price up and down
    //! (the anchors' own prices count only through the levels).
    [[nodiscard]] DrawingBounds bounds() const override;
    //! The envelope with "enabled_levels" just before "appearance".
    [[nodiscard]] core::Json to_dict() const override;

protected:
    //! The levels are validated here, before the tool sets its geometry.
    FibonacciTool(DrawingObjectOptions options, const std::vector<double>& levels,
                  FibonacciRetracementAppearance appearance);

    //! The price of the 0 ratio.
    [[nodiscard]] virtual double level_origin() const = 0;
    //! The price distance a ratio of 1 spans.
    [[nodiscard]] virtual double level_swing() const = 0;
    //! The earliest and latest anchor time.
    [[nodiscard]] virtual std::pair<double, double> time_span() const = 0;

    //! One segment region per level ("level_<key>") across the time span.
    void append_level_regions(std::vector<HitRegion>& regions) const;
    //! The render model's "levels" list.
    [[nodiscard]] core::Json levels_json() const;

    void restore_own_fields(const Tool& source) override { enabled_levels_ = source.enabled_levels(); }

private:
    std::vector<double> enabled_levels_;
};

}  // namespace tav::drawing
