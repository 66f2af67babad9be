// ovt_engine/renderers/CandleRenderer.hpp
//
// Paints the candle layer from the frame's candle cache: for each candle of
// the render range a wick, a filled body and its outline, shifted by the
// camera's pixel offsets and by the distance between the visible start the
// cache was built for and the current one (so a pan reuses the geometry),
// clipped to the plot rectangle. The cache is prepared by the widget before
// the pipeline runs; the renderer never rebuilds it.
//
// With OVT_TRACE_PLAYBACK=1 (read at every frame) it writes one trace line
// per frame to standard output.
#pragma once

#include <cstdint>

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class CandleRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "candles"; }
    void render(const FrameContext& context) override;

    //! Candles painted by the last frame.
    std::int64_t last_rendered_candle_count = 0;
};

}  // namespace tav::ovt_engine
