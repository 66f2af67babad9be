// app/WorkspaceTradingPanel.cpp
#include "app/WorkspaceTradingPanel.hpp"

#include <QVBoxLayout>

#include "app/ReplayWorkspaceWindow.hpp"

namespace tav::app {

WorkspaceTradingPanel::WorkspaceTradingPanel(const std::string& trading_mode, WorkspaceTradingPanelOptions options,
                                             QWidget* parent)
    : WorkspaceControlPanel(parent) {
    setObjectName("FloatingControlPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    panel_ = new trading_ui::FloatingControlPanel(trading_mode, this, options.current_timeframe, options.current_speed);
    layout->addWidget(panel_);

    trading_ui::ControlPanelOwnerHooks hooks;
    hooks.set_control_panel_visible = [this](bool visible) {
        if (auto* window = dynamic_cast<ReplayWorkspaceWindow*>(parentWidget())) {
            window->set_control_panel_visible(visible);
        } else {
            setVisible(visible);
        }
    };
    hooks.control_panel_movement_rect = [this]() -> std::optional<QRect> {
        if (auto* window = dynamic_cast<ReplayWorkspaceWindow*>(parentWidget())) {
            return window->control_panel_movement_rect();
        }
        return std::nullopt;
    };
    hooks.compact_size_applied = [this](QSize size) { setFixedSize(size); };
    hooks.tick_replay_active = std::move(options.tick_replay_active);
    panel_->set_owner_hooks(std::move(hooks));
    panel_->set_actions(std::move(options.actions));
    setFixedSize(panel_->apply_compact_size());
}

std::function<WorkspaceControlPanel*(const std::string& trading_mode)> workspace_trading_panel_factory(
    std::function<WorkspaceTradingPanelOptions()> options) {
    return [options = std::move(options)](const std::string& trading_mode) -> WorkspaceControlPanel* {
        return new WorkspaceTradingPanel(trading_mode, options ? options() : WorkspaceTradingPanelOptions{});
    };
}

}  // namespace tav::app
