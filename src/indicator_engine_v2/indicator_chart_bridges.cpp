#include "indicator_engine_v2/indicator_chart_bridges.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tav::indicator_engine_v2 {

namespace {

using ovt_engine::IndicatorBandData;
using ovt_engine::IndicatorData;
using ovt_engine::IndicatorSeriesData;

enum class PaneRule { OVERLAY, PANE, BY_PLACEMENT };

struct BridgeRules {
    //! Only publications holding a line; the definition is looked up after that test.
    bool needs_line = false;
    //! Only configurations of this type, tested before the lookup.
    const char* config_type = nullptr;
    //! Only definitions carrying this tag, tested after the lookup.
    const char* tag = nullptr;
    bool first_line_only = false;
    //! The one series is keyed "main" whatever the line's key.
    bool main_key = false;
    bool histograms = false;
    bool bands = false;
    //! Lines keep their logical offset and visible flag.
    bool line_placement = false;
    bool levels_and_range = false;
    PaneRule pane = PaneRule::OVERLAY;
};

struct Counts {
    std::size_t records = 0;
    std::size_t series = 0;
    std::size_t lines = 0;
    std::size_t bands = 0;
};

std::vector<double> reference_levels(const IndicatorDefinition& definition) {
    std::vector<double> levels;
    const core::Json& requirements = definition.execution_requirements;
    if (!requirements.is_object()) return levels;
    const auto found = requirements.find("reference_levels");
    if (found == requirements.end() || !found->is_array()) return levels;
    for (const core::Json& level : *found) {
        if (level.is_number()) levels.push_back(level.get<double>());
    }
    return levels;
}

std::optional<std::pair<double, double>> fixed_range(const IndicatorDefinition& definition) {
    const core::Json& requirements = definition.execution_requirements;
    if (!requirements.is_object()) return std::nullopt;
    const auto found = requirements.find("fixed_range");
    if (found == requirements.end() || !found->is_array() || found->size() != 2) return std::nullopt;
    if (!(*found)[0].is_number() || !(*found)[1].is_number()) return std::nullopt;
    return std::pair<double, double>{(*found)[0].get<double>(), (*found)[1].get<double>()};
}

bool has_line(const PublishedIndicatorOutput& publication) {
    return std::any_of(publication.outputs.begin(), publication.outputs.end(), [](const IndicatorPrimitive& primitive) {
        return std::holds_alternative<LinePrimitive>(primitive);
    });
}

bool has_tag(const IndicatorDefinition& definition, std::string_view tag) {
    return std::find(definition.tags.begin(), definition.tags.end(), tag) != definition.tags.end();
}

Counts bridge(const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
              const IndicatorRegistry& registry, const BridgeRules& rules, std::vector<IndicatorData>& out) {
    std::unordered_map<std::string_view, const IndicatorConfig*> by_id;
    by_id.reserve(configs.size());
    for (const IndicatorConfig& config : configs) by_id[config.indicator_id] = &config;  // the later one wins

    Counts counts;
    for (const PublishedIndicatorOutput& publication : publications) {
        const auto found = by_id.find(publication.indicator_id);
        if (found == by_id.end()) continue;
        const IndicatorConfig& config = *found->second;
        if (rules.config_type != nullptr && config.indicator_type != rules.config_type) continue;
        if (rules.needs_line && !has_line(publication)) continue;
        const IndicatorDefinition& definition = registry.get(config.indicator_type, config.namespace_name);
        if (rules.tag != nullptr && !has_tag(definition, rules.tag)) continue;

        std::vector<IndicatorSeriesData> series;
        std::vector<IndicatorBandData> bands;
        std::size_t lines = 0;
        for (const IndicatorPrimitive& primitive : publication.outputs) {
            if (const auto* line = std::get_if<LinePrimitive>(&primitive)) {
                if (rules.first_line_only && lines > 0) continue;
                IndicatorSeriesData data;
                data.output_key = rules.main_key ? std::string("main") : line->output_key;
                data.primitive = "line";
                data.values = line->values;
                data.color = line->color;
                data.width = line->width;
                data.style = line->style;
                if (rules.line_placement) {
                    data.logical_offset = static_cast<int>(line->logical_offset);
                    data.visible = line->visible;
                }
                series.push_back(std::move(data));
                ++lines;
            } else if (const auto* histogram = std::get_if<HistogramPrimitive>(&primitive)) {
                if (!rules.histograms) continue;
                IndicatorSeriesData data;
                data.output_key = histogram->output_key;
                data.primitive = "histogram";
                data.values = histogram->values;
                data.color = histogram->positive_color;
                data.width = 1;
                data.style = "solid";
                data.negative_color = histogram->negative_color;
                series.push_back(std::move(data));
            } else if (const auto* band = std::get_if<BandPrimitive>(&primitive)) {
                if (!rules.bands) continue;
                IndicatorBandData data;
                data.output_key = band->output_key;
                data.upper = band->upper;
                data.lower = band->lower;
                data.logical_offset = static_cast<int>(band->logical_offset);
                data.bullish_color = band->bullish_color;
                data.bearish_color = band->bearish_color;
                data.opacity = band->fill_opacity;
                data.visible = band->visible;
                bands.push_back(std::move(data));
            }
        }
        if (series.empty()) continue;

        IndicatorData record;
        record.indicator_id = config.indicator_id;
        record.indicator_type = config.indicator_type;
        record.name = definition.display_name;
        switch (rules.pane) {
            case PaneRule::OVERLAY:
                record.pane_type = "overlay";
                break;
            case PaneRule::PANE:
                record.pane_type = "pane";
                break;
            case PaneRule::BY_PLACEMENT:
                record.pane_type = definition.placement == IndicatorPlacement::OVERLAY ? "overlay" : "pane";
                break;
        }
        const IndicatorSeriesData& primary = series.front();
        record.color = primary.color;
        record.width = primary.width;
        record.style = primary.style;
        record.values = primary.values;
        record.visible = config.visible;
        if (rules.levels_and_range) {
            record.reference_levels = reference_levels(definition);
            record.fixed_range = fixed_range(definition);
        }
        counts.records += 1;
        counts.series += series.size();
        counts.lines += lines;
        counts.bands += bands.size();
        record.series = std::move(series);
        record.bands = std::move(bands);
        out.push_back(std::move(record));
    }
    return counts;
}

}  // namespace

MovingAverageChartBridgeResult moving_average_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
    const IndicatorRegistry& registry) {
    BridgeRules rules;
    rules.needs_line = true;
    rules.first_line_only = true;
    MovingAverageChartBridgeResult result;
    result.output_count = bridge(publications, configs, registry, rules, result.indicators).records;
    return result;
}

OscillatorChartBridgeResult oscillator_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
    const IndicatorRegistry& registry) {
    BridgeRules rules;
    rules.histograms = true;
    rules.levels_and_range = true;
    rules.pane = PaneRule::PANE;
    OscillatorChartBridgeResult result;
    result.output_count = bridge(publications, configs, registry, rules, result.indicators).series;
    return result;
}

VolatilityChartBridgeResult volatility_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
    const IndicatorRegistry& registry) {
    BridgeRules rules;
    rules.bands = true;
    VolatilityChartBridgeResult result;
    result.output_count = bridge(publications, configs, registry, rules, result.indicators).lines;
    return result;
}

VolumeChartBridgeResult volume_publications_to_chart(const std::vector<PublishedIndicatorOutput>& publications,
                                                     const std::vector<IndicatorConfig>& configs,
                                                     const IndicatorRegistry& registry) {
    BridgeRules rules;
    rules.needs_line = true;
    rules.tag = "volume";
    rules.first_line_only = true;
    rules.main_key = true;
    rules.levels_and_range = true;
    rules.pane = PaneRule::BY_PLACEMENT;
    VolumeChartBridgeResult result;
    result.output_count = bridge(publications, configs, registry, rules, result.indicators).records;
    return result;
}

TrendChartBridgeResult trend_publications_to_chart(const std::vector<PublishedIndicatorOutput>& publications,
                                                   const std::vector<IndicatorConfig>& configs,
                                                   const IndicatorRegistry& registry) {
    BridgeRules rules;
    rules.tag = "trend";
    rules.pane = PaneRule::BY_PLACEMENT;
    TrendChartBridgeResult result;
    result.output_count = bridge(publications, configs, registry, rules, result.indicators).series;
    return result;
}

IchimokuChartBridgeResult ichimoku_publications_to_chart(const std::vector<PublishedIndicatorOutput>& publications,
                                                         const std::vector<IndicatorConfig>& configs,
                                                         const IndicatorRegistry& registry) {
    BridgeRules rules;
    rules.config_type = "ICHIMOKU";
    rules.bands = true;
    rules.line_placement = true;
    IchimokuChartBridgeResult result;
    const Counts counts = bridge(publications, configs, registry, rules, result.indicators);
    result.line_count = counts.lines;
    result.band_count = counts.bands;
    return result;
}

}  // namespace tav::indicator_engine_v2
