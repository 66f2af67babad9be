// ui/guarded.cpp
#include "ui/guarded.hpp"

#include "core/Log.hpp"

namespace tav::ui {

void log_boundary_failure(std::string_view context, std::string_view message) noexcept {
    try {
        core::get_logger("ovt.ui")->error("{} failed: {}", context, message);
    } catch (...) {
        // Logging is the last resort; there is nowhere left to report to.
    }
}

}  // namespace tav::ui
