// ovt_engine/renderers/DrawingPreviewRenderer.hpp
//
// The renderer of the drawing-preview layer: the drawing renderer's painters
// over the transient previews of the drawing being placed.
#pragma once

#include "ovt_engine/renderers/DrawingRenderer.hpp"

namespace tav::ovt_engine {

class DrawingPreviewRenderer : public DrawingRenderer {
public:
    [[nodiscard]] std::string_view name() const override { return "DrawingPreview"; }
    [[nodiscard]] std::span<const ChartDrawingItemPtr> items(const FrameContext& context) const override {
        return context.preview_items;
    }
};

}  // namespace tav::ovt_engine
