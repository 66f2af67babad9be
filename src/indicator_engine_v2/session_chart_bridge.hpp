// indicator_engine_v2/session_chart_bridge.hpp
//
// Turns published session primitives into the chart's session overlays.
// Publications hold only visible primitives, so the background, border and
// label switches are whether those primitives were published; hidden or
// disabled sessions give no overlay. Nothing is recalculated here.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "indicator_engine_v2/IndicatorPublicationLayer.hpp"
#include "indicator_engine_v2/SessionOverlayData.hpp"

namespace tav::indicator_engine_v2 {

struct SessionChartBridgeResult {
    std::vector<SessionOverlayData> overlays;
    std::size_t publication_count = 0;
    //! Primitive kind name to count, in the order first met.
    std::vector<std::pair<std::string, std::size_t>> primitive_counts;
    bool operator==(const SessionChartBridgeResult&) const = default;
};

[[nodiscard]] SessionChartBridgeResult session_publications_to_chart(
    const std::vector<PublishedIndicatorOutput>& publications);

}  // namespace tav::indicator_engine_v2
