// replay/FloatingToolWindow.hpp
//
// A separate top-level tool window that belongs to one replay workspace (the
// drawing manager dock, the trading control panel, the challenge dashboard
// dock, the trade review window), as the workspace's registry sees it. A Qt
// window is wrapped by ui/QtFloatingToolWindow; a window that cannot be
// closed or deleted simply keeps the default, which does nothing.
#pragma once

namespace tav::replay {

class FloatingToolWindow {
public:
    virtual ~FloatingToolWindow() = default;

    //! What makes two wrappers the same window (the window object's address).
    [[nodiscard]] virtual const void* identity() const noexcept { return this; }
    virtual void close() {}
    //! Schedules the window's deletion once the event loop is back.
    virtual void delete_later() {}

protected:
    FloatingToolWindow() = default;
    FloatingToolWindow(const FloatingToolWindow&) = default;
    FloatingToolWindow& operator=(const FloatingToolWindow&) = default;
};

}  // namespace tav::replay
