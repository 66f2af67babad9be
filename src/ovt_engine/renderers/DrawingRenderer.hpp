// ovt_engine/renderers/DrawingRenderer.hpp
//
// The renderer of the drawing layer. It keeps the layer's place and name in the
// pipeline and paints nothing until its drawing lands.
#pragma once

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class DrawingRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "Drawings"; }
    void render(const FrameContext& /*context*/) override {}
};

}  // namespace tav::ovt_engine
