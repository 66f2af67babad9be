// drawing/RRPropertyFramework.cpp
#include "drawing/RRPropertyFramework.hpp"

#include "drawing/RRTool.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

using property_fields::Fields;

Fields<RRAppearance> appearance_fields() {
    return {{"reward_color", &RRAppearance::reward_color},
            {"risk_color", &RRAppearance::risk_color},
            {"entry_color", &RRAppearance::entry_color},
            {"border_color", &RRAppearance::border_color},
            {"label_text_color", &RRAppearance::label_text_color},
            {"label_background_color", &RRAppearance::label_background_color},
            {"reward_fill_opacity", &RRAppearance::reward_fill_opacity},
            {"risk_fill_opacity", &RRAppearance::risk_fill_opacity},
            {"line_width", &RRAppearance::line_width},
            {"line_style", &RRAppearance::line_style},
            {"border_width", &RRAppearance::border_width},
            {"overall_opacity", &RRAppearance::overall_opacity},
            {"background_placement", &RRAppearance::background_placement}};
}

Fields<RRLabelSettings> label_fields() {
    return {{"show_entry", &RRLabelSettings::show_entry},
            {"show_stop", &RRLabelSettings::show_stop},
            {"show_target", &RRLabelSettings::show_target},
            {"show_risk", &RRLabelSettings::show_risk},
            {"show_reward", &RRLabelSettings::show_reward},
            {"show_ratio", &RRLabelSettings::show_ratio},
            {"show_pips", &RRLabelSettings::show_pips},
            {"show_percentage", &RRLabelSettings::show_percentage},
            {"show_price", &RRLabelSettings::show_price},
            {"show_price_axis_labels", &RRLabelSettings::show_price_axis_labels},
            {"stats_visibility", &RRLabelSettings::stats_visibility},
            {"compact_stats", &RRLabelSettings::compact_stats},
            {"price_precision", &RRLabelSettings::price_precision},
            {"pip_precision", &RRLabelSettings::pip_precision},
            {"percentage_precision", &RRLabelSettings::percentage_precision},
            {"ratio_precision", &RRLabelSettings::ratio_precision}};
}

Fields<RRGeometry> geometry_fields() {
    return {{"left_time", &RRGeometry::left_time},
            {"right_time", &RRGeometry::right_time},
            {"entry_price", &RRGeometry::entry_price},
            {"stop_price", &RRGeometry::stop_price},
            {"target_price", &RRGeometry::target_price}};
}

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
    PropertyDescriptors geometry = geometry_floats({"geometry.left_time", "geometry.right_time", "geometry.entry_price",
                                                    "geometry.stop_price", "geometry.target_price"});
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
        property_fields::read(rr.appearance(), "appearance.", appearance_fields(), out);
        property_fields::read(rr.labels(), "labels.", label_fields(), out);
        property_fields::read(rr.geometry(), "geometry.", geometry_fields(), out);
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
            RRGeometry candidate = property_fields::build(merged, "geometry.", geometry_fields(), rr.geometry());
            candidate.direction = rr_direction_from_text(merged.at("geometry.direction").as_text());
            RRTool::validate(candidate, rr.minimum_price_increment(), rr.is_preview());
        });
    };
    b.write_records = [](DrawingObject& item, const PropertyValues& merged) {
        auto& rr = static_cast<RRTool&>(item);
        rr.set_appearance(property_fields::build(merged, "appearance.", appearance_fields(), rr.appearance()));
        rr.set_labels(property_fields::build(merged, "labels.", label_fields(), rr.labels()));
    };
    b.write_geometry = [](DrawingObject& item, const PropertyValues& merged) {
        auto& rr = static_cast<RRTool&>(item);
        // The direction never changes through the framework.
        rr.restore_geometry(property_fields::build(merged, "geometry.", geometry_fields(), rr.geometry()));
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
