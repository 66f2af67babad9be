// indicator_engine_v2/SessionV2Indicator.cpp
#include "indicator_engine_v2/SessionV2Indicator.hpp"

#include <algorithm>
#include <utility>

#include "core/Errors.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicator_engine_v2 {

namespace {

// The truth value of a setting, true when the setting is missing.
bool flag_or_true(const core::Json& settings, std::string_view key) {
    const core::Json* value = indicators::find_setting(settings, key);
    return value == nullptr || indicators::setting_truth(*value);
}

// The text of a setting unless it is missing or false-like.
std::string text_or(const core::Json& settings, std::string_view key, const std::string& fallback) {
    const core::Json* value = indicators::find_setting(settings, key);
    if (value == nullptr || !indicators::setting_truth(*value)) return fallback;
    return value->is_string() ? value->get<std::string>() : indicators::setting_text(*value);
}

IndicatorProperty property(std::string key, std::string label, std::string type, core::Json value,
                           std::optional<double> minimum = std::nullopt, std::optional<double> maximum = std::nullopt) {
    return IndicatorProperty{std::move(key), std::move(label), std::move(type), std::move(value), minimum, maximum, {}};
}

}  // namespace

SessionV2Indicator::SessionV2Indicator(IndicatorDefinition definition, IndicatorConfig config,
                                       std::unique_ptr<SessionCalculator> calculator)
    : IndicatorBaseModel(std::move(definition), std::move(config)),
      calculator_(calculator ? std::move(calculator) : std::make_unique<UtcSessionCalculator>()) {
    synchronize_settings();
}

void SessionV2Indicator::synchronize_settings() {
    const core::Json& settings = config().settings;
    const SessionSettings defaults;
    SessionSettings synced;
    synced.name = text_or(settings, "name", defaults.name);
    const core::Json* start = indicators::find_setting(settings, "start_time");
    const core::Json* end = indicators::find_setting(settings, "end_time");
    synced.start_time = start ? session_time_text_or(*start, defaults.start_time) : defaults.start_time;
    synced.end_time = end ? session_time_text_or(*end, defaults.end_time) : defaults.end_time;
    synced.color = text_or(settings, "color", defaults.color);
    const core::Json* alpha = indicators::find_setting(settings, "alpha");
    synced.alpha = alpha ? coerce_session_alpha(*alpha) : defaults.alpha;
    calculator_->set_settings(std::move(synced));
    calculator_->set_enabled(true);
}

IndicatorOutputMap SessionV2Indicator::calculate_full(const IndicatorRuntimeContext& context) {
    synchronize_settings();
    const core::CandleSeries* table = context.table("dataframe");
    if (table == nullptr) throw core::KeyError("'dataframe'");
    std::int64_t current_bar = static_cast<std::int64_t>(table->size());
    if (const core::Json* bar = context.value("current_bar"); bar != nullptr && !bar->is_null()) {
        current_bar = indicators::setting_to_integer(*bar).value_or(current_bar);
    }
    std::optional<SessionOverlayData> overlay = calculator_->build_data(table, current_bar);
    const SessionSettings& synced = calculator_->settings();
    std::string name = overlay ? overlay->name : synced.name;
    std::string color = overlay ? overlay->color : synced.color;
    const int alpha = std::clamp(overlay ? overlay->alpha : synced.alpha, 0, 255);
    std::vector<IndexRange> ranges = overlay ? std::move(overlay->ranges) : std::vector<IndexRange>{};

    const core::Json& settings = config().settings;
    const bool visible = this->visible();
    const bool border = flag_or_true(settings, "border_visible");
    const bool background = flag_or_true(settings, "background_visible");
    const bool label = flag_or_true(settings, "label_visible");

    std::vector<std::int64_t> boundaries;
    boundaries.reserve(ranges.size() * 2);
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> labels;
    labels.reserve(ranges.size());
    for (const auto& [first, last] : ranges) {
        boundaries.push_back(first);
        boundaries.push_back(last);
        labels.emplace_back(name, first, last);
    }

    IndicatorOutputMap outputs;
    outputs.set("session_boxes", IndicatorPrimitive{SessionBoxPrimitive{"session_boxes", visible, name, ranges, color, alpha}});
    outputs.set("background_fill",
                IndicatorPrimitive{BackgroundFillPrimitive{"background_fill", visible && background, std::move(ranges), color, alpha}});
    outputs.set("boundaries", IndicatorPrimitive{VerticalBoundaryPrimitive{"boundaries", visible && border,
                                                                           std::move(boundaries), color, 1, "solid"}});
    outputs.set("labels", IndicatorPrimitive{SessionLabelPrimitive{"labels", visible && label, std::move(labels), "#C9D1DE"}});
    return outputs;
}

void SessionV2Indicator::reset_state() {
    IndicatorBaseModel::reset_state();
    calculator_->invalidate_cache();
}

IndicatorDefinition session_v2_definition(SessionCalculatorFactory calculator_factory) {
    IndicatorDefinition definition;
    definition.indicator_type = "Session";
    definition.display_name = "Session";
    definition.placement = IndicatorPlacement::OVERLAY;
    definition.inputs = {IndicatorInput{"time", true}};
    definition.outputs = {IndicatorOutput{"session_boxes", "session_box", true},
                          IndicatorOutput{"background_fill", "background_fill", true},
                          IndicatorOutput{"boundaries", "vertical_boundary", true},
                          IndicatorOutput{"labels", "session_label", true}};
    definition.properties = {
        property("name", "Name", "string", "London"),
        property("start_time", "Start Time", "time", "07:00"),
        property("end_time", "End Time", "time", "16:00"),
        property("color", "Color", "color", "#3B82F6"),
        property("alpha", "Opacity", "int", 42, 0.0, 255.0),
        property("border_visible", "Show Border", "bool", true),
        property("background_visible", "Show Background", "bool", true),
        property("label_visible", "Show Label", "bool", true),
    };
    definition.dependencies = {IndicatorDependency{"replay_cursor", "source", false}};
    definition.tags = {"session", "overlay", "legacy_adapter", "phase165", "phase166"};
    definition.supports_incremental = false;
    definition.origin = IndicatorOrigin::BUILT_IN;
    definition.namespace_name = "ovt";
    definition.version = "1.1";
    definition.style_defaults = core::Json::object();
    definition.style_defaults["color"] = "#3B82F6";
    definition.style_defaults["alpha"] = 42;
    definition.execution_requirements = core::Json::object();
    definition.execution_requirements["requires_dataframe"] = true;
    definition.execution_requirements["requires_time"] = true;
    definition.execution_requirements["math_source"] = "session_indicator.SessionIndicator";
    definition.execution_requirements["output_category"] = "overlay";
    definition.factory = [calculator_factory](const IndicatorDefinition& own, const IndicatorConfig& config)
        -> std::unique_ptr<IndicatorBaseModel> {
        return std::make_unique<SessionV2Indicator>(own, config, calculator_factory ? calculator_factory() : nullptr);
    };
    return definition;
}

IndicatorDefinition register_session_v2(IndicatorRegistry& registry, SessionCalculatorFactory calculator_factory) {
    IndicatorDefinition definition = session_v2_definition(std::move(calculator_factory));
    registry.register_definition(definition);
    return definition;
}

}  // namespace tav::indicator_engine_v2
