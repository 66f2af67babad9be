// ovt_engine/renderers/BackgroundRenderer.hpp
//
// Fills the whole widget with the appearance's background colour.
#pragma once

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class BackgroundRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "background"; }
    void render(const FrameContext& context) override;
};

}  // namespace tav::ovt_engine
