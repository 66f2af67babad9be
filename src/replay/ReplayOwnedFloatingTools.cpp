// replay/ReplayOwnedFloatingTools.cpp
#include "replay/ReplayOwnedFloatingTools.hpp"

#include <algorithm>
#include <exception>

#include "core/Log.hpp"

namespace tav::replay {

std::shared_ptr<FloatingToolWindow> ReplayOwnedFloatingTools::register_window(
    std::shared_ptr<FloatingToolWindow> window) {
    if (!window) {
        return window;
    }
    const void* identity = window->identity();
    const bool known = std::any_of(windows_.begin(), windows_.end(),
                                   [identity](const auto& registered) { return registered->identity() == identity; });
    if (!known) {
        windows_.push_back(window);
    }
    return window;
}

void ReplayOwnedFloatingTools::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    auto windows = std::move(windows_);
    windows_.clear();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        try {
            (*it)->close();
            (*it)->delete_later();
        } catch (const std::exception& error) {
            core::get_logger("replay.floating_tools")->warn("Closing a floating tool window failed: {}", error.what());
        } catch (...) {
            core::get_logger("replay.floating_tools")->warn("Closing a floating tool window failed");
        }
    }
}

}  // namespace tav::replay
