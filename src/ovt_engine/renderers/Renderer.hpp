// ovt_engine/renderers/Renderer.hpp
//
// The base of every layer renderer. The pipeline calls `rebuild_cache` and
// then `render` for each layer it paints, inside the profiler's measurement
// keyed by `name`. A renderer may throw; the paint handler contains it.
#pragma once

#include <string_view>

#include "ovt_engine/pipeline/FrameContext.hpp"

namespace tav::ovt_engine {

class Renderer {
public:
    Renderer() = default;
    virtual ~Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    [[nodiscard]] virtual std::string_view name() const { return "renderer"; }
    //! Forget renderer-owned cached state.
    virtual void invalidate() {}
    virtual void rebuild_cache(const FrameContext& /*context*/) {}
    virtual void render(const FrameContext& context) = 0;
};

}  // namespace tav::ovt_engine
