// ovt_engine/core/CameraModes.hpp
//
// How the view behaves and who moved it last. The value texts are saved with
// the replay viewport record; alias members share one value and are the same
// member.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::ovt_engine {

enum class ViewportPolicy {
    BROWSING,            //!< a dataset was loaded; no replay to follow
    REPLAY_INITIALIZED,  //!< replay initialised without placing the camera
    REPLAY_FOLLOWING,    //!< the view keeps the replay cursor in view
    REPLAY_DETACHED,     //!< the user moved away during replay; no follow
    SNAP_TO_END,         //!< the view keeps the end of the data visible
    BOUNDARY_NAVIGATION, //!< entered by no engine operation; a restored state may carry it
    FOLLOW_PLAYBACK = REPLAY_FOLLOWING,
    DETACHED_BY_USER = REPLAY_DETACHED,
    MANUAL_EXPLORE = REPLAY_DETACHED,
};

enum class PriceCameraMode {
    AUTO_SCALE,    //!< the price range is fitted to the visible candles
    MANUAL_SCALE,  //!< the user's price range stays
};

//! The only parties that reposition the camera.
enum class CameraMovementOwner {
    USER_HORIZONTAL_PAN,
    USER_HORIZONTAL_ZOOM,
    USER_VERTICAL_SCALE,
    USER_VERTICAL_PAN,
    REPLAY_SAFETY_FOLLOW,
    INITIALIZATION,
    EXPLICIT_RESET,
    USER_PAN = USER_HORIZONTAL_PAN,
    USER_ZOOM = USER_HORIZONTAL_ZOOM,
};

}  // namespace tav::ovt_engine

namespace tav::core {

template <>
struct EnumText<ovt_engine::ViewportPolicy> {
    static constexpr std::string_view TYPE_NAME = "ViewportPolicy";
    static constexpr std::array<std::pair<ovt_engine::ViewportPolicy, std::string_view>, 6> VALUES{{
        {ovt_engine::ViewportPolicy::BROWSING, "browsing"},
        {ovt_engine::ViewportPolicy::REPLAY_INITIALIZED, "replay_initialized"},
        {ovt_engine::ViewportPolicy::REPLAY_FOLLOWING, "replay_following"},
        {ovt_engine::ViewportPolicy::REPLAY_DETACHED, "replay_detached"},
        {ovt_engine::ViewportPolicy::SNAP_TO_END, "snap_to_end"},
        {ovt_engine::ViewportPolicy::BOUNDARY_NAVIGATION, "boundary_navigation"},
    }};
};

template <>
struct EnumText<ovt_engine::PriceCameraMode> {
    static constexpr std::string_view TYPE_NAME = "PriceCameraMode";
    static constexpr std::array<std::pair<ovt_engine::PriceCameraMode, std::string_view>, 2> VALUES{{
        {ovt_engine::PriceCameraMode::AUTO_SCALE, "auto_scale"},
        {ovt_engine::PriceCameraMode::MANUAL_SCALE, "manual_scale"},
    }};
};

template <>
struct EnumText<ovt_engine::CameraMovementOwner> {
    static constexpr std::string_view TYPE_NAME = "CameraMovementOwner";
    static constexpr std::array<std::pair<ovt_engine::CameraMovementOwner, std::string_view>, 7> VALUES{{
        {ovt_engine::CameraMovementOwner::USER_HORIZONTAL_PAN, "user_pan"},
        {ovt_engine::CameraMovementOwner::USER_HORIZONTAL_ZOOM, "user_zoom"},
        {ovt_engine::CameraMovementOwner::USER_VERTICAL_SCALE, "user_vertical_scale"},
        {ovt_engine::CameraMovementOwner::USER_VERTICAL_PAN, "user_vertical_pan"},
        {ovt_engine::CameraMovementOwner::REPLAY_SAFETY_FOLLOW, "replay_safety_follow"},
        {ovt_engine::CameraMovementOwner::INITIALIZATION, "initialization"},
        {ovt_engine::CameraMovementOwner::EXPLICIT_RESET, "explicit_reset"},
    }};
};

}  // namespace tav::core
