// app/TerminalPanelWorkspaceTerminal.cpp
#include "app/TerminalPanelWorkspaceTerminal.hpp"

namespace tav::app {
namespace {

journal::TerminalPanel* make_panel(WorkspaceTerminal& host, journal::TerminalPanelOptions options) {
    options.host_tabs = &host;
    return new journal::TerminalPanel(&host, std::move(options));
}

}  // namespace

TerminalPanelWorkspaceTerminal::TerminalPanelWorkspaceTerminal(QWidget* parent, journal::TerminalPanelOptions options,
                                                               std::function<void()> full_refresh)
    : WorkspaceTerminal(parent),
      panel_(make_panel(*this, std::move(options))),
      port_(*panel_),
      full_refresh_(std::move(full_refresh)) {
    setObjectName("TerminalPanel");
}

TerminalPanelWorkspaceTerminal::~TerminalPanelWorkspaceTerminal() {
    // The panel goes first, while the tabs it filled are still whole.
    delete panel_;
}

void TerminalPanelWorkspaceTerminal::refresh_terminal_tables() {
    if (full_refresh_) {
        full_refresh_();
    }
}

void TerminalPanelWorkspaceTerminal::reset_ui_preferences() {
    panel_->reset_ui_preferences();
}

std::function<WorkspaceTerminal*(QWidget* parent)> terminal_panel_factory(
    journal::TerminalPanelOptions options, std::function<void()> full_refresh,
    std::function<void(TerminalPanelWorkspaceTerminal&)> built) {
    return [options = std::move(options), full_refresh = std::move(full_refresh),
            built = std::move(built)](QWidget* parent) -> WorkspaceTerminal* {
        auto* terminal = new TerminalPanelWorkspaceTerminal(parent, options, full_refresh);
        if (built) {
            built(*terminal);
        }
        return terminal;
    };
}

}  // namespace tav::app
