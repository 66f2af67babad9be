// app/TerminalPanelWorkspaceTerminal.hpp
//
// The terminal panel in the workspace window's terminal seam. The window sees
// a tab widget; the panel fills its tabs and keeps its own state beside them.
// A tab change asks the trading workspace for a full refresh.
#pragma once

#include <functional>
#include <memory>

#include "app/workspace_ports.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "journal/ui/TerminalPanelPort.hpp"

namespace tav::app {

class TerminalPanelWorkspaceTerminal final : public WorkspaceTerminal {
public:
    //! `full_refresh` is the trading workspace's terminal refresh; may be empty.
    explicit TerminalPanelWorkspaceTerminal(QWidget* parent = nullptr, journal::TerminalPanelOptions options = {},
                                            std::function<void()> full_refresh = {});
    ~TerminalPanelWorkspaceTerminal() override;

    void refresh_terminal_tables() override;
    void reset_ui_preferences() override;

    [[nodiscard]] journal::TerminalPanel& panel() const noexcept { return *panel_; }
    //! The panel behind the trading workspace's terminal port.
    [[nodiscard]] journal::TerminalPanelPort& port() noexcept { return port_; }

private:
    journal::TerminalPanel* panel_ = nullptr;
    journal::TerminalPanelPort port_;
    std::function<void()> full_refresh_;
};

//! A `ShellContext::terminal_factory` building this terminal. `built` (may be
//! empty) learns each terminal made, to wire its port to the trading workspace.
[[nodiscard]] std::function<WorkspaceTerminal*(QWidget* parent)> terminal_panel_factory(
    journal::TerminalPanelOptions options, std::function<void()> full_refresh = {},
    std::function<void(TerminalPanelWorkspaceTerminal&)> built = {});

}  // namespace tav::app
