// drawing/PathPropertyFramework.cpp
#include "drawing/tool_property_frameworks.hpp"

#include "drawing/PathTool.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

PropertyDescriptors path_descriptors() {
    using namespace property_blocks;
    const PathAppearance defaults;
    return concat({line_appearance(defaults.line_color, defaults.line_width),
                   {_d("geometry.anchor_count", "Geometry", "int").read_only_field()},
                   closing_rows("Path", true)});
}

PropertyToolBinding path_binding() {
    PropertyToolBinding b;
    b.tool_name = "Path";
    b.default_label = "Edit Path Properties";
    b.schema = path_descriptors();
    b.accepts = [](const DrawingObject& item) { return dynamic_cast<const PathTool*>(&item) != nullptr; };
    b.read = [](const DrawingObject& item, PropertyValues& out) {
        const auto& path = static_cast<const PathTool&>(item);
        property_fields::read(path.appearance(), "appearance.", PathAppearance::fields(), out);
        out.set("geometry.anchor_count", static_cast<std::int64_t>(path.anchors().size()));
    };
    b.write_records = [](DrawingObject& item, const PropertyValues& merged) {
        auto& path = static_cast<PathTool&>(item);
        path.set_appearance(property_fields::build(merged, "appearance.", PathAppearance::fields(), path.appearance()));
    };
    // No geometry rule and no geometry write: a path's anchors change only by
    // dragging them on the chart.
    return b;
}

}  // namespace

const PropertyDescriptors PATH_PROPERTY_DESCRIPTORS = path_descriptors();

const PathPropertyFramework& path_property_framework() {
    static const ToolPropertyFramework instance(path_binding());
    return instance;
}

}  // namespace tav::drawing
