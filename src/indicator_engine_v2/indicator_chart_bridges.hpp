// indicator_engine_v2/indicator_chart_bridges.hpp
//
// Turn what the version-2 engine publishes into the chart's indicator records,
// one bridge per family of adapters. A bridge copies and labels only: it never
// calculates, never changes a number and never copies a value sequence (every
// series shares the chunks of its primitive), so its cost does not depend on
// the number of candles. Publications without a configuration are skipped; a
// configuration whose type the registry lacks fails with the registry's error.
#pragma once

#include <cstddef>
#include <vector>

#include "indicator_engine_v2/IndicatorConfig.hpp"
#include "indicator_engine_v2/IndicatorPublicationLayer.hpp"
#include "indicator_engine_v2/IndicatorRegistry.hpp"
#include "ovt_engine/indicators/IndicatorData.hpp"

namespace tav::indicator_engine_v2 {

using ChartIndicators = std::vector<ovt_engine::IndicatorData>;

struct MovingAverageChartBridgeResult {
    ChartIndicators indicators;
    std::size_t output_count = 0;  //!< records
    bool operator==(const MovingAverageChartBridgeResult&) const = default;
};
struct OscillatorChartBridgeResult {
    ChartIndicators indicators;
    std::size_t output_count = 0;  //!< series over all records
    bool operator==(const OscillatorChartBridgeResult&) const = default;
};
struct VolatilityChartBridgeResult {
    ChartIndicators indicators;
    std::size_t output_count = 0;  //!< line series over all records (bands not counted)
    bool operator==(const VolatilityChartBridgeResult&) const = default;
};
struct VolumeChartBridgeResult {
    ChartIndicators indicators;
    std::size_t output_count = 0;  //!< records
    bool operator==(const VolumeChartBridgeResult&) const = default;
};
struct TrendChartBridgeResult {
    ChartIndicators indicators;
    std::size_t output_count = 0;  //!< series over all records
    bool operator==(const TrendChartBridgeResult&) const = default;
};
struct IchimokuChartBridgeResult {
    ChartIndicators indicators;
    std::size_t line_count = 0;
    std::size_t band_count = 0;
    bool operator==(const IchimokuChartBridgeResult&) const = default;
};

//! The first line of each publication, on the price pane.
[[nodiscard]] MovingAverageChartBridgeResult moving_average_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
    const IndicatorRegistry& registry);
//! Every line and histogram in a sub-pane, with the definition's levels and range.
[[nodiscard]] OscillatorChartBridgeResult oscillator_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
    const IndicatorRegistry& registry);
//! Every line and band on the price pane.
[[nodiscard]] VolatilityChartBridgeResult volatility_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
    const IndicatorRegistry& registry);
//! Definitions tagged "volume": the first line as "main", placed as the definition says.
[[nodiscard]] VolumeChartBridgeResult volume_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
    const IndicatorRegistry& registry);
//! Definitions tagged "trend": every line, placed as the definition says.
[[nodiscard]] TrendChartBridgeResult trend_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
    const IndicatorRegistry& registry);
//! Configurations of type "ICHIMOKU" in any namespace: lines with their offsets
//! and visibility, and the cloud bands.
[[nodiscard]] IchimokuChartBridgeResult ichimoku_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications, const std::vector<IndicatorConfig>& configs,
    const IndicatorRegistry& registry);

}  // namespace tav::indicator_engine_v2
