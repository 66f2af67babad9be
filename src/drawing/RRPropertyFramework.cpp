// drawing/RRPropertyFramework.cpp
#include "drawing/RRPropertyFramework.hpp"

#include "drawing/RRTool.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

PropertyDescriptors rr_descriptors() {
    using namespace property_blocks;
    const std::vector<std::string> line_styles = {"solid", "dash", "dot"};
    PropertyDescriptors appearance = {
        _d("appearance.reward_color", "Appearance", "color", "#26A69A").templated().role("target_color"),
        _d("appearance.risk_color", "Appearance", "color", "#EF5350").templated().role("stop_color"),
        _d("appearance.entry_color", "Appearance", "color", "#DDE3EE").templated(),
        _d("appearance.border_color", "Appearance", "color", "#5B6576").templated(),
        _d("appearance.label_text_color", "Appearance", "color", "#FFFFFF").templated(),
        _d("appearance.label_background_color", "Appearance", "color", "#121722").templated(),
        _d("appearance.reward_fill_opacity", "Appearance", "float", 0.18).templated().range(0, 1),
        _d("appearance.risk_fill_opacity", "Appearance", "float", 0.18).templated().range(0, 1),
        _d("appearance.line_width", "Appearance", "float", 1.5).templated().role("line_width").range(0.5, 8),
        _d("appearance.line_style", "Appearance", "choice", "solid").templated().role("line_style").one_of(line_styles),
        _d("appearance.border_width", "Appearance", "float", 1.0).templated().range(0, 8),
        _d("appearance.overall_opacity", "Appearance", "float", 1.0).templated().role("opacity").range(0, 1),
        _d("appearance.background_placement", "Appearance", "bool", false).templated(),
    };
    PropertyDescriptors geometry = geometry_rows<RRGeometry>();
    geometry.push_back(_d("geometry.direction", "Geometry", "choice").one_of({"long", "short"}).read_only_field());

    PropertyDescriptors labels;
    for (const char* flag : {"show_entry", "show_stop", "show_target", "show_risk", "show_reward", "show_ratio",
                             "show_pips", "show_percentage", "show_price"}) {
        labels.push_back(_d(std::string("labels.") + flag, "Labels", "bool", true).templated());
    }
    labels.push_back(_d("labels.show_price_axis_labels", "Labels", "bool", false).templated());
    labels.push_back(_d("labels.stats_visibility", "Labels", "choice", "selection")
                         .templated()
                         .one_of({"always", "selection", "never"}));
    labels.push_back(_d("labels.compact_stats", "Labels", "bool", false).templated());
    labels.push_back(_d("labels.price_precision", "Labels", "int", 5).templated().range(0, 10));
    labels.push_back(_d("labels.pip_precision", "Labels", "int", 1).templated().range(0, 6));
    labels.push_back(_d("labels.percentage_precision", "Labels", "int", 2).templated().range(0, 6));
    labels.push_back(_d("labels.ratio_precision", "Labels", "int", 2).templated().range(0, 6));

    PropertyDescriptors measurements;
    for (const char* name : {"risk_price", "reward_price", "risk_pips", "reward_pips", "risk_percent", "reward_percent",
                             "reward_risk"}) {
        measurements.push_back(_d(std::string("measurements.") + name, "Measurements", "float").read_only_field());
    }
    return concat({appearance, geometry, labels, closing_rows("Risk/Reward", false), measurements});
}

PropertyToolBinding rr_binding() {
    PropertyToolBinding b;
    b.tool_name = "RR";
    b.default_label = "Edit RR Properties";
    b.schema = rr_descriptors();
    b.unlock_around_geometry = true;
    b.accepts = [](const DrawingObject& item) { return dynamic_cast<const RRTool*>(&item) != nullptr; };
    b.read = [](const DrawingObject& item, PropertyValues& out) {
        const auto& rr = static_cast<const RRTool&>(item);
        property_fields::read(rr.appearance(), "appearance.", RRAppearance::fields(), out);
        property_fields::read(rr.labels(), "labels.", RRLabelSettings::fields(), out);
        property_fields::read(rr.geometry(), "geometry.", RRGeometry::fields(), out);
        out.set("geometry.direction", rr_direction_text(rr.direction()));
        out.set("measurements.risk_price", rr.risk_price());
        out.set("measurements.reward_price", rr.reward_price());
        out.set("measurements.risk_pips", rr.risk_pips());
        out.set("measurements.reward_pips", rr.reward_pips());
        out.set("measurements.risk_percent", rr.risk_percent());
        out.set("measurements.reward_percent", rr.reward_percent());
        out.set("measurements.reward_risk", rr.reward_risk());
    };
    b.geometry_error = [](const DrawingObject& item, const PropertyValues& merged) {
        const auto& rr = static_cast<const RRTool&>(item);
        return property_blocks::failure_of([&] {
            RRGeometry candidate = property_fields::build(merged, "geometry.", RRGeometry::fields(), rr.geometry());
            candidate.direction = rr_direction_from_text(merged.at("geometry.direction").as_text());
            RRTool::validate(candidate, rr.minimum_price_increment(), rr.is_preview());
        });
    };
    b.write_records = [](DrawingObject& item, const PropertyValues& merged) {
        auto& rr = static_cast<RRTool&>(item);
        rr.set_appearance(property_fields::build(merged, "appearance.", RRAppearance::fields(), rr.appearance()));
        rr.set_labels(property_fields::build(merged, "labels.", RRLabelSettings::fields(), rr.labels()));
    };
    b.write_geometry = [](DrawingObject& item, const PropertyValues& merged) {
        auto& rr = static_cast<RRTool&>(item);
        // The direction never changes through the framework.
        rr.restore_geometry(property_fields::build(merged, "geometry.", RRGeometry::fields(), rr.geometry()));
    };
    return b;
}

bool usable(const std::optional<PropertyValues>& layer) { return layer && !layer->empty(); }

}  // namespace

const PropertyDescriptors RR_PROPERTY_SCHEMA = rr_descriptors();

RRPropertyFramework::RRPropertyFramework() : ToolPropertyFramework(rr_binding()) {}

ResolvedProperty RRPropertyFramework::resolve(const DrawingObject& item, std::string_view key,
                                              const PropertyLayers& layers) const {
    const PropertyDescriptor* d = descriptor(key);
    if (d == nullptr) {
        throw LookupError("unknown property key: " + std::string(key));
    }
    ResolvedProperty resolved{d->default_value, "engine"};
    const std::pair<const std::optional<PropertyValues>*, const char*> ordered[] = {
        {&layers.engine, "engine"}, {&layers.theme, "theme"}, {&layers.tool, "tool"},
        {&layers.template_values, "template"}};
    for (const auto& [layer, name] : ordered) {
        if (usable(*layer)) {
            if (const PropertyValue* value = (*layer)->find(key)) {
                resolved = {*value, name};
            }
        }
    }
    const PropertyValue current = values(item).at(key);
    if (!(current == d->default_value)) {
        resolved = {current, "object"};
    }
    const core::Json& overrides = item.property_overrides();
    if (const auto it = overrides.find(std::string(key)); it != overrides.end()) {
        resolved = {PropertyValue::from_json(*it), "object"};
    }
    return resolved;
}

const RRPropertyFramework& rr_property_framework() {
    static const RRPropertyFramework instance;
    return instance;
}

}  // namespace tav::drawing
