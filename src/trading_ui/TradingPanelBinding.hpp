// trading_ui/TradingPanelBinding.hpp
//
// Connects the trading control panel's ticket inputs to the workspace's
// sizing handlers, its BUY, SELL and CLOSE buttons (full and mini) to the
// order flows, and the draft-order card's Confirm and Cancel to the draft
// flows. The replay controls belong to the replay side, which sets its own
// actions.
#pragma once

#include "trading_ui/DraftOrderCard.hpp"
#include "trading_ui/FloatingControlPanel.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui {

//! Fills the four sizing actions with the workspace's handlers; the workspace must outlive the panel.
void bind_ticket_sizing_actions(ControlPanelActions& actions, TradingWorkspace& workspace);

//! BUY and SELL start a market draft, CLOSE closes the active position; the workspace must outlive the panel.
void bind_order_flow_actions(ControlPanelActions& actions, TradingWorkspace& workspace);

//! Confirm confirms the draft, Cancel discards it; the workspace must outlive the card.
void bind_draft_card_actions(DraftOrderCard& card, TradingWorkspace& workspace);

}  // namespace tav::trading_ui
