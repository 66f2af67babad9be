// replay/ReplayApplicationState.hpp
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "replay/ReplaySpeedPreset.hpp"

namespace tav::replay {

inline constexpr std::string_view CANDLE_REPLAY_MODE = "Candle Replay";
inline constexpr std::string_view TICK_REPLAY_MODE = "Tick Replay";

//! One observation of the replay, taken at the moment it was asked for; every
//! presentation reads this instead of reaching into the services.
struct ReplayApplicationState {
    std::string mode;                          //!< "Candle Replay" or "Tick Replay"
    std::int64_t current_position = 0;         //!< the replay manager's current_bar
    std::optional<std::int64_t> tick_position;  //!< -1 without a current tick; none without an engine
    bool is_running = false;                   //!< the playback coordinator's
    ReplaySpeedValue speed = std::int64_t{1};  //!< an integer or ReplaySpeedPreset::MAX
    std::int64_t navigation_pending = 0;       //!< 0 before the scheduler exists
    bool engine_available = false;

    friend bool operator==(const ReplayApplicationState&, const ReplayApplicationState&) = default;
};

}  // namespace tav::replay
