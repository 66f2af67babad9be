// ovt_engine/core/OVTSettings.hpp
//
// The engine's runtime settings, one per chart widget.
#pragma once

#include <string>

namespace tav::ovt_engine {

//! Sections of the developer overlay, and whether it is on at all.
struct DeveloperSettings {
    bool enabled = false;
    bool show_performance = true;
    bool show_camera = true;
    bool show_mouse = true;
    bool show_dataset = true;
    bool show_renderer = true;
    bool show_cache = true;
};

struct RenderSettings {
    DeveloperSettings developer;
};

struct OVTSettings {
    RenderSettings render;
    //! Display zone name; written only by the widget's time-zone setter.
    std::string replay_timezone = "UTC";

    [[nodiscard]] bool developer_mode() const noexcept { return render.developer.enabled; }
    //! Flips developer mode; returns the new value.
    bool toggle_developer_mode() noexcept {
        render.developer.enabled = !render.developer.enabled;
        return render.developer.enabled;
    }
};

}  // namespace tav::ovt_engine
