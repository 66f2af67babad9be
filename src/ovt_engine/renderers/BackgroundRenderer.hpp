// ovt_engine/renderers/BackgroundRenderer.hpp
//
// The renderer of the background layer. It keeps the layer's place and name in the
// pipeline and paints nothing until its drawing lands.
#pragma once

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class BackgroundRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "background"; }
    void render(const FrameContext& /*context*/) override {}
};

}  // namespace tav::ovt_engine
