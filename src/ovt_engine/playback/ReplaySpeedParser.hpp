// ovt_engine/playback/ReplaySpeedParser.hpp
//
// The replay engine's speed vocabulary as the chart sees it. The replay
// engine tells the chart its speed as a preset value, a number or a text
// ("5", "x10", "MAX"); which of them name a speed and what MAX stands for is
// the engine's to say, so the chart asks a parser the engine supplies (the
// replay engine sits above the chart and cannot be included here).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tav::ovt_engine {

//! A speed as the replay engine hands it over: a number or a text, unchanged.
using ChartReplaySpeed = std::variant<std::int64_t, std::string>;

class ReplaySpeedParser {
public:
    virtual ~ReplaySpeedParser() = default;
    //! The whole-number multiplier of a speed; MAX gives max(1, `max_fallback`). Throws
    //! core::ValueError "Unsupported replay speed: <value>" for a value naming no speed.
    [[nodiscard]] virtual int numeric_multiplier(const ChartReplaySpeed& speed, int max_fallback) const = 0;
};

}  // namespace tav::ovt_engine
