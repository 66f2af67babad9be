// trading_ui/TradingPanelBinding.hpp
//
// Connects the trading control panel's ticket inputs to the workspace's
// sizing handlers. The trade buttons, the card buttons and the replay
// controls belong to the order flows and the replay side, which set their
// own actions.
#pragma once

#include "trading_ui/FloatingControlPanel.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui {

//! Fills the four sizing actions with the workspace's handlers; the workspace must outlive the panel.
void bind_ticket_sizing_actions(ControlPanelActions& actions, TradingWorkspace& workspace);

}  // namespace tav::trading_ui
