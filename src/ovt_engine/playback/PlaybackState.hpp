// ovt_engine/playback/PlaybackState.hpp
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::ovt_engine {

enum class PlaybackState { STOPPED, PLAYING, PAUSED, COMPLETED };

}  // namespace tav::ovt_engine

namespace tav::core {

template <>
struct EnumText<ovt_engine::PlaybackState> {
    static constexpr std::string_view TYPE_NAME = "PlaybackState";
    static constexpr std::array<std::pair<ovt_engine::PlaybackState, std::string_view>, 4> VALUES{{
        {ovt_engine::PlaybackState::STOPPED, "stopped"},
        {ovt_engine::PlaybackState::PLAYING, "playing"},
        {ovt_engine::PlaybackState::PAUSED, "paused"},
        {ovt_engine::PlaybackState::COMPLETED, "completed"},
    }};
};

}  // namespace tav::core
