// replay/ReplayOwnedFloatingTools.hpp
//
// The floating tool windows of one replay workspace window, so that closing
// the workspace closes each of them exactly once, newest first. A window
// registered after the registry was disposed is kept in the list but never
// closed by it. GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "replay/FloatingToolWindow.hpp"

namespace tav::replay {

class ReplayOwnedFloatingTools {
public:
    //! Adds a window that is not null and not yet registered; answers the window given.
    std::shared_ptr<FloatingToolWindow> register_window(std::shared_ptr<FloatingToolWindow> window);
    //! The registered windows in registration order.
    [[nodiscard]] const std::vector<std::shared_ptr<FloatingToolWindow>>& active_widgets() const noexcept {
        return windows_;
    }
    [[nodiscard]] bool disposed() const noexcept { return disposed_; }
    //! Closes, then schedules the deletion of, every window, newest first. A
    //! window whose close fails is logged and the others are still closed.
    void dispose();

private:
    std::vector<std::shared_ptr<FloatingToolWindow>> windows_;
    bool disposed_ = false;
};

}  // namespace tav::replay
