// ovt_engine/core/DirtyFlag.hpp
//
// Invalidation reasons of the chart, one bit each in declaration order. The
// repaint scheduler merges them and the render pipeline maps them to layers.
#pragma once

#include <cstdint>

namespace tav::ovt_engine {

enum class DirtyFlag : std::uint32_t {
    NONE = 0,
    BACKGROUND = 1U << 0,
    GRID = 1U << 1,
    CANDLES = 1U << 2,
    AXIS = 1U << 3,
    CROSSHAIR = 1U << 4,
    OVERLAY = 1U << 5,  //!< draft order levels and the developer overlay
    FORMING_CANDLE = 1U << 6,
    COMPLETED_CANDLE = 1U << 7,
    VIEWPORT = 1U << 8,
    REPLAY_STATE = 1U << 9,
    INDICATORS = 1U << 10,
    SESSION = 1U << 11,
    NEWS = 1U << 12,
    TRADE_OVERLAYS = 1U << 13,
    DRAWINGS = 1U << 14,
    DRAWING_PREVIEW = 1U << 15,
    FULL = (1U << 16) - 1,  //!< every member above
};

[[nodiscard]] constexpr DirtyFlag operator|(DirtyFlag a, DirtyFlag b) noexcept {
    return static_cast<DirtyFlag>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
[[nodiscard]] constexpr DirtyFlag operator&(DirtyFlag a, DirtyFlag b) noexcept {
    return static_cast<DirtyFlag>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
//! The complement within FULL.
[[nodiscard]] constexpr DirtyFlag operator~(DirtyFlag a) noexcept {
    return static_cast<DirtyFlag>(~static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(DirtyFlag::FULL));
}
constexpr DirtyFlag& operator|=(DirtyFlag& a, DirtyFlag b) noexcept { return a = a | b; }
constexpr DirtyFlag& operator&=(DirtyFlag& a, DirtyFlag b) noexcept { return a = a & b; }

//! True when `flags` holds any bit of `wanted`.
[[nodiscard]] constexpr bool has_any(DirtyFlag flags, DirtyFlag wanted) noexcept {
    return (flags & wanted) != DirtyFlag::NONE;
}
//! True when `flags` holds every bit of `wanted`.
[[nodiscard]] constexpr bool has_all(DirtyFlag flags, DirtyFlag wanted) noexcept { return (flags & wanted) == wanted; }

}  // namespace tav::ovt_engine
