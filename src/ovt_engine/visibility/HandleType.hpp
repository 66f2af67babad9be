// ovt_engine/visibility/HandleType.hpp
//
// The kinds of drawing handles whose visibility the policies judge. Several
// handles of one drawing may share a kind (every anchor of a path is ENTRY).
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::ovt_engine {

enum class HandleType {
    LEFT,    //!< left edge of rectangles and risk/reward tools
    RIGHT,   //!< right edge of rectangles and risk/reward tools
    TOP,
    BOTTOM,
    START,   //!< first anchor of trend lines and Fibonacci tools
    END,     //!< second anchor of trend lines and Fibonacci tools
    BODY,
    ENTRY,   //!< risk/reward entry, third Fibonacci extension anchor, path and line anchors
    STOP,    //!< risk/reward stop level
    TARGET,  //!< risk/reward target level
};

//! One handle of a drawing at its logical x.
struct HandlePosition {
    HandleType handle = HandleType::BODY;
    double x = 0.0;

    friend bool operator==(const HandlePosition&, const HandlePosition&) = default;
};

}  // namespace tav::ovt_engine

namespace tav::core {

template <>
struct EnumText<ovt_engine::HandleType> {
    static constexpr std::string_view TYPE_NAME = "HandleType";
    static constexpr std::array<std::pair<ovt_engine::HandleType, std::string_view>, 10> VALUES{{
        {ovt_engine::HandleType::LEFT, "left"},
        {ovt_engine::HandleType::RIGHT, "right"},
        {ovt_engine::HandleType::TOP, "top"},
        {ovt_engine::HandleType::BOTTOM, "bottom"},
        {ovt_engine::HandleType::START, "start"},
        {ovt_engine::HandleType::END, "end"},
        {ovt_engine::HandleType::BODY, "body"},
        {ovt_engine::HandleType::ENTRY, "entry"},
        {ovt_engine::HandleType::STOP, "stop"},
        {ovt_engine::HandleType::TARGET, "target"},
    }};
};

}  // namespace tav::core
