// replay/tick_replay_shell_support.hpp
//
// Small helpers the parts of the tick replay shell share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "replay/TickReplayShell.hpp"

namespace tav::replay::tick_shell {

//! The hand-off candles of a candle table.
inline TickHandoffCandles tick_handoff_candles(const core::CandleSeries& candles) {
    TickHandoffCandles seen;
    seen.count = candles.size();
    if (!candles.empty()) {
        seen.first = candles.times().front();
        seen.last = candles.times().back();
    }
    return seen;
}

inline const std::shared_ptr<spdlog::logger>& tick_logger() {
    static const auto logger = core::get_logger("replay.tick");
    return logger;
}

inline core::UtcTime tick_time(const storage::Tick& tick) noexcept { return core::to_utc_time(tick.timestamp()); }

inline std::optional<std::int64_t> position_index(const ReplayCursor& cursor) { return cursor.position().global_tick_index; }

}  // namespace tav::replay::tick_shell
