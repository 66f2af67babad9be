// ovt_engine/renderers/IndicatorRenderer.hpp
//
// The renderer of the indicator layer. It keeps the layer's place and name in the
// pipeline and paints nothing until its drawing lands.
#pragma once

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class IndicatorRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "indicators"; }
    void render(const FrameContext& /*context*/) override {}
};

}  // namespace tav::ovt_engine
