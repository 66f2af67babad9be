// replay/ChartReplaySpeedParser.cpp
#include "replay/ChartReplaySpeedParser.hpp"

#include <string>
#include <variant>

namespace tav::replay {

int ChartReplaySpeedParser::numeric_multiplier(const ovt_engine::ChartReplaySpeed& speed, int max_fallback) const {
    return replay_speed_numeric_multiplier(replay_speed_value(speed), static_cast<double>(max_fallback));
}

const ChartReplaySpeedParser& chart_replay_speed_parser() noexcept {
    static const ChartReplaySpeedParser parser;
    return parser;
}

ovt_engine::ChartReplaySpeed chart_replay_speed(const ReplaySpeedValue& speed) {
    if (const auto* preset = std::get_if<ReplaySpeedPreset>(&speed)) {
        return std::string(preset_value(*preset));
    }
    if (const auto* number = std::get_if<std::int64_t>(&speed)) {
        return *number;
    }
    return std::get<std::string>(speed);
}

ReplaySpeedValue replay_speed_value(const ovt_engine::ChartReplaySpeed& speed) {
    if (const auto* number = std::get_if<std::int64_t>(&speed)) {
        return *number;
    }
    return std::get<std::string>(speed);
}

}  // namespace tav::replay
