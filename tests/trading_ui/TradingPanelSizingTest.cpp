// The ticket logic over the real panel and card: risk sizing, the size
// messages, the creation controls, the fixed-size normalisation, the live
// rendering and the card's placement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "TradingWorkspaceFixtures.hpp"
#include "trading_ui/DraftOrderCard.hpp"
#include "trading_ui/FloatingControlPanel.hpp"
#include "trading_ui/TradingPanelBinding.hpp"

namespace tav::trading_ui {
namespace {

using testing::WorkspaceRig;

struct PanelRig : WorkspaceRig {
    QWidget chart_widget;
    FloatingControlPanel panel{"Training Mode"};
    std::unique_ptr<DraftOrderCard> card;

    PanelRig() {
        chart_widget.resize(1000, 700);
        card = std::make_unique<DraftOrderCard>(&chart_widget);
        services.panel = &panel;
        services.card = card.get();
        ControlPanelActions actions;
        bind_ticket_sizing_actions(actions, *workspace);
        panel.set_actions(actions);
        workspace->apply_trade_ui_projection();
        view.candle = core::CandleRow{testing::minute(0), 1.1, 1.1, 1.1, 1.1, std::nullopt};
    }

    [[nodiscard]] QString card_text(const char* name) const {
        auto* label = card->findChild<QLabel*>(name);
        return label ? label->text() : QString("<missing>");
    }
    [[nodiscard]] std::size_t announcements(const std::string& text) const { return services.count(text); }
};

const std::string MINIMUM_MESSAGE =
    "Calculated size is below the minimum 0.01 lots.\nMove Stop Loss closer, increase risk, or select Fixed Size.";

TEST(TradingPanelSizing, RiskSizedDraftFillsPanelAndCard) {
    PanelRig rig;
    auto& draft = rig.workspace->draft_order();
    draft.set_level("sl", 1.098);
    draft.set_level("tp", 1.104);
    rig.workspace->update_position_size_preview();
    rig.workspace->show_draft_order_card();

    EXPECT_EQ(rig.workspace->trading_panel_mode(), "DRAFT");
    ASSERT_TRUE(draft.calculated_lots);
    EXPECT_DOUBLE_EQ(*draft.calculated_lots, 0.5);
    EXPECT_DOUBLE_EQ(rig.panel.lot_size_input()->value(), 0.5);
    EXPECT_EQ(rig.panel.calculated_lots_value()->text(), "0.50");
    EXPECT_EQ(rig.panel.ratio_value()->text(), "2.00");
    EXPECT_TRUE(rig.panel.buy_button()->isEnabled());
    EXPECT_TRUE(rig.panel.validation_message()->isHidden());

    EXPECT_TRUE(rig.card->isVisibleTo(&rig.chart_widget));
    EXPECT_EQ(rig.card_text("DraftTitle"), "Confirm order");
    EXPECT_EQ(rig.card_text("DraftSymbolValue"), "EURUSD");
    EXPECT_EQ(rig.card_text("DraftSideValue"), "BUY");
    EXPECT_EQ(rig.card_text("DraftEntryValue"), "1.10000");
    EXPECT_EQ(rig.card_text("DraftStopValue"), "1.09800");
    EXPECT_EQ(rig.card_text("DraftQuantityValue"), "0.50");
    EXPECT_EQ(rig.card_text("DraftRiskValue"), "USD 100.00");
    EXPECT_EQ(rig.card_text("DraftRewardValue"), "USD 200.00");
    EXPECT_EQ(rig.card_text("DraftRatioValue"), "1 : 2.00");
    EXPECT_TRUE(rig.card->confirm_button()->isEnabled());

    // The default draft levels around the entry are one to one.
    rig.workspace->set_default_draft_levels(1.1);
    rig.workspace->update_position_size_preview();
    EXPECT_EQ(rig.card_text("DraftRatioValue"), "1 : 1.00");
}

TEST(TradingPanelSizing, SizeBelowMinimumBlocksCreationAndIsAnnouncedOnce) {
    PanelRig rig;
    auto& draft = rig.workspace->draft_order();
    draft.set_level("sl", 1.098);
    draft.risk_percent = 0.01;  // 1 USD of risk: 0.005 lots
    rig.workspace->update_position_size_preview();
    rig.workspace->update_draft_order_card();

    EXPECT_DOUBLE_EQ(rig.panel.lot_size_input()->value(), 0.01);
    EXPECT_EQ(rig.panel.calculated_lots_value()->text(), "< 0.01");
    EXPECT_EQ(rig.card_text("DraftQuantityValue"), "< 0.01");
    for (QPushButton* button : {rig.panel.buy_button(), rig.panel.sell_button(), rig.card->confirm_button()}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip().toStdString(), MINIMUM_MESSAGE);
    }
    EXPECT_TRUE(rig.panel.mini_buy_button()->isEnabled());
    EXPECT_EQ(rig.panel.validation_message()->text().toStdString(), MINIMUM_MESSAGE);
    std::string one_line = MINIMUM_MESSAGE;
    std::replace(one_line.begin(), one_line.end(), '\n', ' ');
    EXPECT_EQ(rig.announcements(one_line), 1U);
    rig.workspace->update_position_size_preview();
    EXPECT_EQ(rig.announcements(one_line), 1U);

    // A tradable size clears the reason, so a new breach is announced again.
    draft.risk_percent = 1.0;
    rig.workspace->update_position_size_preview();
    EXPECT_TRUE(rig.panel.buy_button()->isEnabled());
    EXPECT_EQ(rig.panel.buy_button()->toolTip(), "");
    draft.risk_percent = 0.01;
    rig.workspace->update_position_size_preview();
    EXPECT_EQ(rig.announcements(one_line), 2U);
}

TEST(TradingPanelSizing, FixedSizeOffTheStepIsNormalisedWhenEditingFinishes) {
    PanelRig rig;
    rig.panel.fixed_sizing_radio()->click();
    EXPECT_EQ(rig.workspace->draft_order().sizing_mode, "fixed");
    EXPECT_TRUE(rig.panel.lot_size_input()->isEnabled());
    EXPECT_FALSE(rig.panel.risk_percent_input()->isEnabled());

    rig.panel.lot_size_input()->setValue(0.015);
    EXPECT_DOUBLE_EQ(rig.workspace->draft_order().fixed_lots, 0.015);
    EXPECT_EQ(rig.panel.validation_message()->text(), "Invalid lots: step mismatch.");
    EXPECT_FALSE(rig.panel.buy_button()->isEnabled());

    emit rig.panel.lot_size_input()->editingFinished();
    EXPECT_DOUBLE_EQ(rig.panel.lot_size_input()->value(), 0.02);
    EXPECT_DOUBLE_EQ(rig.workspace->draft_order().fixed_lots, 0.02);
    EXPECT_EQ(rig.announcements("Lots normalized to 0.02 (step 0.01)."), 1U);
    EXPECT_TRUE(rig.panel.validation_message()->isHidden());
    EXPECT_TRUE(rig.panel.buy_button()->isEnabled());

    // The order flows' resolution refuses a size outside the rules with the readable text.
    try {
        (void)rig.workspace->resolve_execution_quantity(0.001);
        ADD_FAILURE() << "no refusal";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Invalid lots: below minimum.");
    }
    EXPECT_THROW((void)rig.workspace->resolve_execution_quantity(-1.0), core::ValueError);
}

TEST(TradingPanelSizing, ACommaInTheTicketIsTheDecimalSeparatorNeverAThousandsOne) {
    PanelRig rig;
    rig.panel.show();
    QApplication::setActiveWindow(&rig.panel);
    rig.panel.fixed_sizing_radio()->click();
    struct Case {
        const char* typed;
        double lots;
    };
    // A second separator is refused as it is typed, so "1,2,5" is 1.25.
    for (const Case& c : {Case{"2,5", 2.5}, Case{"1,5", 1.5}, Case{"0,07", 0.07}, Case{"1.25", 1.25},
                          Case{"1,2,5", 1.25}}) {
        QDoubleSpinBox* lots = rig.panel.lot_size_input();
        lots->setFocus();  // typing is what gives the field the focus
        lots->selectAll();
        QTest::keyClicks(lots, c.typed);
        emit lots->editingFinished();
        EXPECT_DOUBLE_EQ(lots->value(), c.lots) << c.typed;
        EXPECT_DOUBLE_EQ(rig.workspace->draft_order().fixed_lots, c.lots) << c.typed;
    }
    rig.panel.risk_sizing_radio()->click();
    QDoubleSpinBox* risk = rig.panel.risk_percent_input();
    risk->setFocus();
    risk->selectAll();
    QTest::keyClicks(risk, "1,5");
    EXPECT_DOUBLE_EQ(rig.workspace->draft_order().risk_percent, 1.5);
}

// A comma reads as the account step's Starting Balance reads it: before three
// digits of a whole number it separates thousands, so "1,500" is fifteen
// hundred lots, more than the ticket takes, and Return puts back the size the
// field held; it is never taken for 1.5. Before other digits it is the point.
TEST(TradingPanelSizing, ACommaBeforeThreeDigitsIsAThousandsSeparatorTheTicketDoesNotTake) {
    PanelRig rig;
    rig.panel.show();
    QApplication::setActiveWindow(&rig.panel);
    rig.panel.fixed_sizing_radio()->click();
    QDoubleSpinBox* lots = rig.panel.lot_size_input();
    struct Case {
        const char* typed;
        const char* shown_while_typed;
        double lots;
    };
    for (const Case& c : {Case{"2,5", "2,5", 2.5}, Case{"1,500", "1,500", 2.5}, Case{"0,250", "0,250", 0.25},
                          Case{"1,25", "1,25", 1.25}, Case{"10,000", "10,000", 1.25}}) {
        lots->setFocus();
        lots->selectAll();
        QTest::keyClicks(lots, c.typed);
        EXPECT_EQ(lots->text().toStdString(), c.shown_while_typed) << c.typed;
        QTest::keyClick(lots, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(lots->value(), c.lots) << c.typed;
        EXPECT_DOUBLE_EQ(rig.workspace->draft_order().fixed_lots, c.lots) << c.typed;
    }
}

TEST(TradingPanelSizing, RiskSizingWithoutStopAndWithoutMarket) {
    PanelRig rig;
    rig.workspace->update_position_size_preview();
    EXPECT_FALSE(rig.workspace->draft_order().calculated_lots);
    EXPECT_EQ(rig.panel.lot_size_input()->text(), QString::fromUtf8("—"));
    EXPECT_TRUE(rig.panel.validation_message()->isHidden());
    EXPECT_TRUE(rig.panel.buy_button()->isEnabled());

    rig.view.candle.reset();  // before the first bar
    rig.workspace->update_position_size_preview();
    EXPECT_EQ(rig.workspace->position_size_entry_price(), std::nullopt);
    EXPECT_FALSE(rig.panel.buy_button()->isEnabled());
    EXPECT_FALSE(rig.panel.sell_button()->isEnabled());
    EXPECT_EQ(rig.panel.buy_button()->toolTip(), "Market price unavailable");
    EXPECT_EQ(rig.announcements("Market price unavailable"), 1U);
}

// The panel shows a position's risk, reward and ratio, while its sizing
// inputs keep showing and sizing the draft: the next order is what they say.
TEST(TradingPanelSizing, LiveRenderingShowsThePositionWhileTheTicketSizesTheDraft) {
    PanelRig rig;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    auto trade = rig.open_buy(0.3, 1.102);  // the stop locks in profit
    ASSERT_TRUE(trade);
    rig.panel.fixed_sizing_radio()->click();
    rig.panel.lot_size_input()->setValue(1.5);
    ASSERT_DOUBLE_EQ(rig.workspace->draft_order().fixed_lots, 1.5);
    rig.workspace->render_trading_panel_live(trade.get());
    EXPECT_DOUBLE_EQ(rig.panel.lot_size_input()->value(), 1.5) << "the next order's size, not the position's 0.30";
    EXPECT_EQ(rig.workspace->trading_panel_mode(), "LIVE");
    EXPECT_EQ(rig.workspace->trading_panel_live_trade_id(), std::optional<std::string>(trade->trade_id));
    EXPECT_TRUE(rig.panel.risk_value()->text().contains("-60.00")) << rig.panel.risk_value()->text().toStdString();
    EXPECT_EQ(rig.panel.ratio_value()->text(), "Locked");
    EXPECT_EQ(rig.panel.calculated_lots_value()->text(), "0.30");

    rig.workspace->render_trading_panel_live(trade.get());
    rig.panel.lot_size_input()->setValue(0.7);
    EXPECT_DOUBLE_EQ(rig.workspace->draft_order().fixed_lots, 0.7);
    rig.workspace->render_trading_panel_live(trade.get());
    rig.panel.risk_percent_input()->setValue(3.0);
    EXPECT_DOUBLE_EQ(rig.workspace->draft_order().risk_percent, 3.0);

    trading::LiveTradeEditSession preview(trade->trade_id, "tp", 1.106);
    rig.workspace->render_trading_panel_live(trade.get(), &preview);
    EXPECT_EQ(rig.workspace->trading_panel_mode(), "LIVE_PREVIEW");
    EXPECT_FALSE(rig.panel.ratio_value()->text() == "Locked");

    // Choosing Risk % while a position is shown redraws the panel from the draft.
    rig.panel.risk_sizing_radio()->click();
    EXPECT_EQ(rig.workspace->draft_order().sizing_mode, "risk");
    EXPECT_EQ(rig.workspace->trading_panel_mode(), "DRAFT");
}

TEST(TradingPanelSizing, TicketEstimates) {
    PanelRig rig;
    auto& ws = *rig.workspace;
    struct Case {
        std::optional<double> entry;
        std::optional<double> stop;
        double risk;
        std::optional<double> size;
        double per_lot;
    };
    for (const auto& c : std::vector<Case>{{1.1, 1.098, 100.0, 0.5, 200.0},
                                           {std::nullopt, 1.098, 100.0, std::nullopt, 0.0},
                                           {1.1, 1.1, 100.0, std::nullopt, 0.0},
                                           {1.1, 1.098, 0.5, 0.01, 200.0},
                                           {1.1, 1.098, 1.0e7, 100.0, 200.0}}) {
        const auto [size, per_lot] = ws.calculate_risk_lot_size(c.entry, c.stop, c.risk);
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_NEAR(*size, *c.size, 1e-9);
        }
        EXPECT_NEAR(per_lot, c.per_lot, 1e-6);
    }
    EXPECT_EQ(ws.trade_execution_estimated_commission(1.0), "Disabled");
    EXPECT_EQ(ws.trade_execution_validation_summary(std::nullopt),
              "Validation Summary: Market unavailable | Invalid SL | Invalid TP | Spread warning | "
              "Clear explanations are shown before execution.");
    EXPECT_EQ(ws.trade_execution_estimated_margin("EURUSD", 0.0, 1.1), 0.0);
    EXPECT_GT(ws.trade_execution_estimated_margin("EURUSD", 1.0, 1.1), 0.0);
    const std::string overview = ws.trade_execution_position_overview({}, {});
    EXPECT_EQ(overview.rfind("Position Overview: Open Positions 0 | Pending Orders 0 | Trade Count 0 | ", 0), 0U);
    EXPECT_TRUE(overview.ends_with(" | Largest Position 0.00")) << overview;
}

TEST(DraftOrderCardPlacement, CentresFirstThenRemembersAndClampsEightPixels) {
    DraftOrderCard::forget_last_position();
    QWidget chart;
    chart.resize(1000, 700);
    chart.show();
    DraftOrderCard card(&chart);
    EXPECT_TRUE(card.isHidden());
    EXPECT_EQ(card.size(), QSize(360, 350));
    card.move_to_preferred_position(false);
    EXPECT_EQ(card.pos(), QPoint(320, 175));
    EXPECT_FALSE(DraftOrderCard::last_position());  // a preferred placement is not remembered
    card.show();

    QTest::mousePress(&card, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(900, 10), card.mapToGlobal(QPointF(900, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &move);
    QTest::mouseRelease(&card, Qt::LeftButton, Qt::NoModifier, QPoint(900, 10));
    EXPECT_EQ(card.pos(), QPoint(1000 - 360 - 8, 175));
    ASSERT_TRUE(DraftOrderCard::last_position());

    // A later card (also of another workspace) opens where the last one was left, clamped to its chart.
    QWidget small_chart;
    small_chart.resize(500, 400);
    DraftOrderCard later(&small_chart);
    later.move_to_preferred_position(false);
    EXPECT_EQ(later.pos(), QPoint(500 - 360 - 8, 400 - 350 - 8));
    later.move_to_preferred_position(true);
    EXPECT_EQ(later.pos(), QPoint(70, 25));
    QWidget tiny_chart;
    tiny_chart.resize(300, 200);
    DraftOrderCard tiny(&tiny_chart);
    tiny.move_to_preferred_position(false);
    EXPECT_EQ(tiny.pos(), QPoint(8, 8));

    // Side colours follow the side; an INR card groups by thousands.
    instruments::TradeUiProjection projection;
    projection.account_currency = "INR";
    projection.quantity_label = "Lots";
    projection.quantity_precision = 2;
    projection.quantity_minimum = 0.01;
    later.set_trade_ui_projection(projection);
    DraftCardFigures figures;
    figures.side = "sell";
    figures.risk_amount = 123456.0;
    figures.lot_size = 0.25;
    later.update_from_draft(figures);
    EXPECT_EQ(later.findChild<QLabel*>("DraftRiskValue")->text(), "INR 123,456.00");
    EXPECT_EQ(later.findChild<QLabel*>("DraftSideValue")->property("tradeSide").toString(), "SELL");
    EXPECT_EQ(later.findChild<QLabel*>("DraftTargetValue")->text(), "Not available");
    EXPECT_EQ(later.findChild<QLabel*>("DraftRatioValue")->text(), "");
    EXPECT_EQ(later.findChild<QLabel*>("DraftSymbolValue")->text(), QString::fromUtf8("—"));
    DraftOrderCard::forget_last_position();
}

}  // namespace
}  // namespace tav::trading_ui
