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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DerivedLevel.hpp"
#include "drawing/DrawingTool.hpp"
#include "drawing/FibonacciRetracementAppearance.hpp"

namespace tav::drawing {

//! The names of a Fibonacci tool and its default levels.
struct FibonacciToolNames {
    const std::string& type_id;
    int object_version;
    std::string_view class_name;
    std::string_view display_name;
    const std::vector<double>& default_levels;
    std::string_view kind;  //!< the render model's kind and the activation's interaction mode
    int required_anchors;
    std::string_view icon;
};

//! `Tool` has a static `NAMES` (FibonacciToolNames) and a constructor from
//! (geometry, levels, options, appearance). Its named values are "x1", "y1",
//! "x2", "y2", ... for the geometry table's fields in order.
template <class Tool, class Geometry>
class FibonacciTool : public DrawingTool<Tool, Geometry, FibonacciRetracementAppearance> {
public:
    //! The registry factory: the anchor values, optional "enabled_levels" and
    //! the common options. TypeError for a missing anchor value or an unknown name.
    [[nodiscard]] static DrawingObjectPtr create(const core::Json& values);
    //! ValueError "payload is not a <display name> V2 drawing" for another
    //! type; LookupError naming a missing geometry key. A missing or empty
    //! "enabled_levels" gives the default levels.
    [[nodiscard]] static std::shared_ptr<Tool> from_dict(const core::Json& payload);
    //! ValueError "Fibonacci levels must be finite" or "<display name>
    //! requires at least one enabled level"; repeats dropped, ascending.
    [[nodiscard]] static std::vector<double> validated_levels(const std::vector<double>& values);
    //! Property key to its settings, every entry editable: the registry's
    //! table, the same for both tools.
    [[nodiscard]] static const core::Json& property_schema();
    //! Registers the tool's definition (category "Fibonacci") and its one
    //! activation `activation_id` where missing.
    static void register_tool(DrawingToolRegistry& registry, std::vector<std::string> handle_ids,
                              const std::string& activation_id);

    [[nodiscard]] const std::vector<double>& enabled_levels() const noexcept { return enabled_levels_; }
    //! Validates (raises on failure); false when the result equals the current
    //! list; renews `updated_at`. Not blocked by the lock.
    bool set_enabled_levels(const std::vector<double>& levels);

    //! One level per enabled ratio, ascending ratio.
    [[nodiscard]] std::vector<DerivedLevel> derived_levels() const;

    //! The time span across, the lowest and highest level price up and down
    //! (the anchors' own prices count only through the levels).
    [[nodiscard]] DrawingBounds bounds() const override;
    //! The kind, the anchors (`add_render_anchors`), the levels and the appearance.
    [[nodiscard]] core::Json render_model() const override;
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
    //! Puts the tool's anchors into its render model.
    virtual void add_render_anchors(core::Json& model) const = 0;

    //! One segment region per level ("level_<key>") across the time span.
    void append_level_regions(std::vector<HitRegion>& regions) const;
    //! An anchor of the render model: [time, price].
    [[nodiscard]] static core::Json point_json(double time, double price) { return core::Json::array({time, price}); }

    void restore_own_fields(const Tool& source) override { enabled_levels_ = source.enabled_levels(); }

private:
    std::vector<double> enabled_levels_;
};

}  // namespace tav::drawing
