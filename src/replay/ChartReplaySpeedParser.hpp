// replay/ChartReplaySpeedParser.hpp
//
// The replay engine's speed vocabulary handed to the chart, which cannot see
// the replay engine: the chart asks this parser what a speed the engine
// published means. Stateless; one shared instance serves every chart.
#pragma once

#include "ovt_engine/playback/ReplaySpeedParser.hpp"
#include "replay/ReplaySpeedPreset.hpp"

namespace tav::replay {

class ChartReplaySpeedParser final : public ovt_engine::ReplaySpeedParser {
public:
    //! `replay_speed_numeric_multiplier` of the value; its errors pass through.
    [[nodiscard]] int numeric_multiplier(const ovt_engine::ChartReplaySpeed& speed, int max_fallback) const override;
};

//! The shared instance; lives as long as the program.
[[nodiscard]] const ChartReplaySpeedParser& chart_replay_speed_parser() noexcept;

//! A speed as the chart takes it: a preset as its value text, numbers and texts unchanged.
[[nodiscard]] ovt_engine::ChartReplaySpeed chart_replay_speed(const ReplaySpeedValue& speed);

//! The reverse: what the chart passed on, as the replay engine's speed value.
[[nodiscard]] ReplaySpeedValue replay_speed_value(const ovt_engine::ChartReplaySpeed& speed);

}  // namespace tav::replay
