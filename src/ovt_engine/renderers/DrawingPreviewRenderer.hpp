// ovt_engine/renderers/DrawingPreviewRenderer.hpp
//
// The renderer of the drawing-preview layer: the drawing renderer over the
// transient previews. It paints nothing until the drawing renderer lands.
#pragma once

#include "ovt_engine/renderers/DrawingRenderer.hpp"

namespace tav::ovt_engine {

class DrawingPreviewRenderer : public DrawingRenderer {
public:
    [[nodiscard]] std::string_view name() const override { return "DrawingPreview"; }
    void render(const FrameContext& /*context*/) override {}
};

}  // namespace tav::ovt_engine
