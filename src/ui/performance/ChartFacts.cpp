// ui/performance/ChartFacts.cpp
#include "ui/performance/ChartFacts.hpp"

#include <algorithm>

namespace tav::ui {

std::int64_t visible_candle_count(std::optional<std::int64_t> first_visible, std::optional<std::int64_t> last_visible,
                                  std::int64_t candle_count) noexcept {
    if (!first_visible.has_value() || !last_visible.has_value()) {
        return 0;
    }
    const std::int64_t start = std::max<std::int64_t>(*first_visible, 0);
    const std::int64_t end = std::min(std::max(*last_visible + 1, start), candle_count);
    return std::max<std::int64_t>(end - start, 0);
}

core::Json chart_context(const ChartFacts& facts) {
    core::Json context = core::Json::object();
    context["symbol"] = facts.symbol;
    context["timeframe"] = facts.timeframe;
    context["model_candle_count"] = facts.model_candle_count;
    context["visible_candle_count"] =
        visible_candle_count(facts.first_visible_index, facts.last_visible_index, facts.model_candle_count);
    context["active_indicator_count"] = facts.active_indicators.size();
    context["active_indicators"] = facts.active_indicators;
    context["camera_panning"] = facts.camera_panning;
    context["replay_state"] = facts.playback_state.ends_with("PLAYING") ? "playing" : "paused";
    return context;
}

core::Json large_candle_chart_context(const ChartFacts& facts) {
    core::Json context = core::Json::object();
    context["model_candle_count"] = facts.model_candle_count;
    context["visible_candle_count"] =
        visible_candle_count(facts.first_visible_index, facts.last_visible_index, facts.model_candle_count);
    context["render_geometry_count"] = facts.render_geometry_count;
    context["timeframe"] = facts.timeframe;
    context["symbol"] = facts.symbol;
    context["camera_panning"] = facts.camera_panning;
    return context;
}

}  // namespace tav::ui
