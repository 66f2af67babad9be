// indicator_engine_v2/session_chart_bridge.cpp
#include "indicator_engine_v2/session_chart_bridge.hpp"

namespace tav::indicator_engine_v2 {

namespace {
void count(std::vector<std::pair<std::string, std::size_t>>& counts, std::string_view kind) {
    for (auto& entry : counts) {
        if (entry.first == kind) {
            ++entry.second;
            return;
        }
    }
    counts.emplace_back(std::string(kind), 1);
}
}  // namespace

SessionChartBridgeResult session_publications_to_chart(const std::vector<PublishedIndicatorOutput>& publications) {
    SessionChartBridgeResult result;
    result.publication_count = publications.size();
    for (const PublishedIndicatorOutput& publication : publications) {
        const SessionBoxPrimitive* box = nullptr;
        bool background = false;
        bool border = false;
        bool label = false;
        for (const IndicatorPrimitive& primitive : publication.outputs) {
            count(result.primitive_counts, primitive_kind_name(primitive));
            if (const auto* found = std::get_if<SessionBoxPrimitive>(&primitive); found != nullptr && box == nullptr) {
                box = found;
            }
            background = background || std::holds_alternative<BackgroundFillPrimitive>(primitive);
            border = border || std::holds_alternative<VerticalBoundaryPrimitive>(primitive);
            label = label || std::holds_alternative<SessionLabelPrimitive>(primitive);
        }
        if (box == nullptr) continue;
        result.overlays.push_back(
            SessionOverlayData{box->name, box->color, box->alpha, box->ranges, background, border, label});
    }
    return result;
}

}  // namespace tav::indicator_engine_v2
