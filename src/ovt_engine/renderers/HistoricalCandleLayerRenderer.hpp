// ovt_engine/renderers/HistoricalCandleLayerRenderer.hpp
//
// The CANDLES layer for long histories, in place of CandleRenderer when
// OVT_EXPERIMENTAL_HISTORY_LAYER=1 at construction of the pipeline. Its cache
// step brings the frame's chunked projection cache up to date around the
// render range's visible candles; drawing shifts each cached candle by the
// camera's visible start and pixel offsets and colours it from the frame's
// appearance, so colour changes never rebuild a chunk. Candles of the render
// range whose chunk was not built are not drawn.
//
// With OVT_TRACE_PLAYBACK=1 (read at every frame) it writes one trace line
// per frame to standard output.
#pragma once

#include <cstdint>

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class HistoricalCandleLayerRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "historical_candles"; }
    void rebuild_cache(const FrameContext& context) override;
    void render(const FrameContext& context) override;

    //! Candles painted by the last frame.
    std::int64_t last_rendered_candle_count = 0;
};

}  // namespace tav::ovt_engine
