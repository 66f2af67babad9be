// ui/performance/ChartFacts.hpp
//
// What the timing diagnostics record about a chart widget. The chart widget
// lives above this library, so its glue fills this record; whatever a widget
// lacks stays at its empty value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"

namespace tav::ui {

struct ChartFacts {
    std::string symbol;
    std::string timeframe;
    std::int64_t model_candle_count = 0;
    std::optional<std::int64_t> first_visible_index;
    std::optional<std::int64_t> last_visible_index;
    std::vector<std::string> active_indicators;  //!< indicator types of the current indicator data
    bool camera_panning = false;
    std::string playback_state;                  //!< text form of the widget's playback state
    std::int64_t render_geometry_count = 0;      //!< x positions in the candle geometry cache
};

//! Candles between the camera's first and last visible index, clamped to the model.
[[nodiscard]] std::int64_t visible_candle_count(std::optional<std::int64_t> first_visible,
                                                std::optional<std::int64_t> last_visible,
                                                std::int64_t candle_count) noexcept;

//! The UI timing trace's chart context: symbol, timeframe, model_candle_count,
//! visible_candle_count, active_indicator_count, active_indicators,
//! camera_panning and replay_state ("playing" or "paused").
[[nodiscard]] core::Json chart_context(const ChartFacts& facts);

//! The large-candle diagnostic's chart context: model_candle_count,
//! visible_candle_count, render_geometry_count, timeframe, symbol, camera_panning.
[[nodiscard]] core::Json large_candle_chart_context(const ChartFacts& facts);

}  // namespace tav::ui
