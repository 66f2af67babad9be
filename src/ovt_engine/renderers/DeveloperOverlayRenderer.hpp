// ovt_engine/renderers/DeveloperOverlayRenderer.hpp
//
// The renderer of the developer-overlay layer. It keeps the layer's place and name in the
// pipeline and paints nothing until its drawing lands.
#pragma once

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class DeveloperOverlayRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "overlay"; }
    void render(const FrameContext& /*context*/) override {}
};

}  // namespace tav::ovt_engine
