// ovt_engine/pipeline/RenderLayer.hpp
//
// The twelve layers of a chart frame. Declaration order (numbered 1 to 12)
// is not paint order: the pipeline paints in `PAINT_ORDER`.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tav::ovt_engine {

enum class RenderLayer : int {
    BACKGROUND = 1,
    GRID,
    CANDLES,
    INDICATORS,
    DRAWINGS,
    TRADE_OVERLAYS,
    NEWS_MARKERS,
    AXIS,
    DRAFT_LEVELS,
    DRAWING_PREVIEW,
    CROSSHAIR,
    OVERLAY,
};

inline constexpr std::size_t RENDER_LAYER_COUNT = 12;

//! News markers lie under the candles; the axes above the trade overlays and
//! under the draft levels, the crosshair and the developer overlay.
inline constexpr std::array<RenderLayer, RENDER_LAYER_COUNT> PAINT_ORDER = {
    RenderLayer::BACKGROUND,     RenderLayer::GRID,          RenderLayer::NEWS_MARKERS, RenderLayer::CANDLES,
    RenderLayer::INDICATORS,     RenderLayer::DRAWINGS,      RenderLayer::DRAWING_PREVIEW,
    RenderLayer::TRADE_OVERLAYS, RenderLayer::AXIS,          RenderLayer::DRAFT_LEVELS, RenderLayer::CROSSHAIR,
    RenderLayer::OVERLAY,
};

//! 0-based slot of a layer in declaration order, for per-layer arrays.
[[nodiscard]] constexpr std::size_t layer_slot(RenderLayer layer) noexcept {
    return static_cast<std::size_t>(layer) - 1;
}

//! The member name, as the widget's metrics show it.
[[nodiscard]] constexpr std::string_view layer_name(RenderLayer layer) noexcept {
    constexpr std::array<std::string_view, RENDER_LAYER_COUNT> names = {
        "BACKGROUND", "GRID", "CANDLES", "INDICATORS", "DRAWINGS", "TRADE_OVERLAYS",
        "NEWS_MARKERS", "AXIS", "DRAFT_LEVELS", "DRAWING_PREVIEW", "CROSSHAIR", "OVERLAY",
    };
    return names[layer_slot(layer)];
}

}  // namespace tav::ovt_engine
