// trading_ui/TradingPanelBinding.cpp
#include "trading_ui/TradingPanelBinding.hpp"

namespace tav::trading_ui {

void bind_ticket_sizing_actions(ControlPanelActions& actions, TradingWorkspace& workspace) {
    TradingWorkspace* target = &workspace;
    actions.sizing_mode_changed = [target](bool checked) { target->sizing_mode_changed(checked); };
    actions.draft_fixed_lots_changed = [target](double value) { target->draft_fixed_lots_changed(value); };
    actions.draft_fixed_quantity_editing_finished = [target] { target->draft_fixed_quantity_editing_finished(); };
    actions.draft_risk_percent_changed = [target](double value) { target->draft_risk_percent_changed(value); };
}

void bind_order_flow_actions(ControlPanelActions& actions, TradingWorkspace& workspace) {
    TradingWorkspace* target = &workspace;
    actions.open_buy_trade = [target] { target->open_buy_trade(); };
    actions.open_sell_trade = [target] { target->open_sell_trade(); };
    actions.close_open_trade = [target] { target->close_open_trade(); };
}

void bind_draft_card_actions(DraftOrderCard& card, TradingWorkspace& workspace) {
    TradingWorkspace* target = &workspace;
    card.set_confirm_action([target] { target->confirm_draft_trade(); });
    card.set_cancel_action([target] { target->cancel_draft_trade(); });
}

}  // namespace tav::trading_ui
