// A workspace with the real control panel and draft-order card bound to the
// order flows, over the scripted fakes of TradingWorkspaceFixtures.hpp.
#pragma once

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <memory>
#include <string>

#include "TradingWorkspaceFixtures.hpp"
#include "trading_ui/DraftOrderCard.hpp"
#include "trading_ui/FloatingControlPanel.hpp"
#include "trading_ui/TradingPanelBinding.hpp"

namespace tav::trading_ui::testing {

struct OrderFlowRig : WorkspaceRig {
    QWidget chart_widget;
    FloatingControlPanel panel{"Training Mode"};
    std::unique_ptr<DraftOrderCard> card;

    OrderFlowRig() {
        chart_widget.resize(1000, 700);
        card = std::make_unique<DraftOrderCard>(&chart_widget);
        services.panel = &panel;
        services.card = card.get();
        ControlPanelActions actions;
        bind_ticket_sizing_actions(actions, *workspace);
        bind_order_flow_actions(actions, *workspace);
        panel.set_actions(actions);
        bind_draft_card_actions(*card, *workspace);
        workspace->apply_trade_ui_projection();
        reveal(1.1, 1.1, 1.1, 1.1);
    }

    //! A journal line ends with the text (lines start with the replay time).
    [[nodiscard]] bool journal_has(const std::string& text) const {
        const auto& lines = workspace->journal_messages();
        return std::any_of(lines.begin(), lines.end(), [&text](const std::string& line) {
            return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    }
    [[nodiscard]] std::string last_status() const {
        return services.messages.empty() ? std::string() : services.messages.back().first;
    }
    [[nodiscard]] bool card_visible() const { return card->isVisibleTo(&chart_widget); }
};

}  // namespace tav::trading_ui::testing
