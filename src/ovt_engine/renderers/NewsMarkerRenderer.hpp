// ovt_engine/renderers/NewsMarkerRenderer.hpp
//
// The news-marker layer: one thin dashed vertical line per marker inside the
// visible window (one logical unit beyond each end of the camera's range),
// from the top to the bottom of the price plot, coloured by impact and more
// opaque for an active event. It keeps no state. The layer paints after the
// grid and before the candles, so everything else covers the lines.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include <QColor>

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

//! Line colours by upper-cased impact; any other impact, "UNKNOWN" among them, is
//! drawn in NEWS_DEFAULT_IMPACT_COLOR.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> IMPACT_COLORS{{
    {"HIGH", "#FF4D4F"},
    {"MEDIUM", "#F5A623"},
    {"LOW", "#FACC15"},
    {"HOLIDAY", "#A855F7"},
    {"NON_ECONOMIC", "#7A8494"},
}};
inline constexpr std::string_view NEWS_DEFAULT_IMPACT_COLOR = "#8A94A6";
inline constexpr int NEWS_ACTIVE_ALPHA = 230;
inline constexpr int NEWS_INACTIVE_ALPHA = 145;

//! The line colour of a marker with this impact text and activity, alpha included.
[[nodiscard]] QColor news_marker_color(std::string_view impact, bool active);

class NewsMarkerRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "news_markers"; }
    void render(const FrameContext& context) override;
};

}  // namespace tav::ovt_engine
