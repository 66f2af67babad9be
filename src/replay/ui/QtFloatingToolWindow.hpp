// replay/ui/QtFloatingToolWindow.hpp
//
// A Qt top-level window as a replay-owned floating tool. The window is
// watched, not owned: once Qt has deleted it, closing does nothing.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "replay/FloatingToolWindow.hpp"

namespace tav::replay {

class QtFloatingToolWindow final : public FloatingToolWindow {
public:
    explicit QtFloatingToolWindow(QWidget* window) : window_(window), identity_(window) {}

    [[nodiscard]] const void* identity() const noexcept override { return identity_; }
    void close() override;
    void delete_later() override;
    [[nodiscard]] QWidget* window() const { return window_.data(); }

private:
    QPointer<QWidget> window_;
    const void* identity_;
};

//! Null for a null window.
[[nodiscard]] std::shared_ptr<FloatingToolWindow> qt_floating_tool_window(QWidget* window);

}  // namespace tav::replay
