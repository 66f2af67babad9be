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

}  // namespace tav::trading_ui
