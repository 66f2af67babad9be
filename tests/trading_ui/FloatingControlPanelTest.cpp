// The floating trading control panel as a widget: sizes, names, the replay
// section's texts, projections, collapsing and the header drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "support/TextFit.hpp"
#include "trading_ui/FloatingControlPanel.hpp"

namespace tav::trading_ui {
namespace {

instruments::TradeUiProjection projection_with(int metrics, int precision) {
    instruments::TradeUiProjection projection;
    projection.quantity_label = "Lots";
    projection.quantity_tooltip = "Lots tooltip";
    projection.quantity_minimum = 0.01;
    projection.quantity_maximum = 100.0;
    projection.quantity_step = 0.01;
    projection.quantity_precision = precision;
    projection.account_currency = "USD";
    for (int i = 0; i < metrics; ++i) {
        projection.metrics.push_back({"Metric " + std::to_string(i), std::to_string(i), "tip"});
    }
    return projection;
}

TEST(FloatingControlPanel, BuildsTheSpecifiedSurface) {
    FloatingControlPanel panel("Training Mode");
    EXPECT_EQ(panel.objectName(), "FloatingPanel");
    EXPECT_EQ(panel.size(), QSize(352, 468));
    EXPECT_EQ(panel.minimumSize(), panel.maximumSize());
    EXPECT_FALSE(panel.is_collapsed());
    EXPECT_TRUE(panel.mini_section()->isHidden());

    struct Named {
        QWidget* widget;
        const char* object_name;
        const char* accessible_name;
    };
    const std::vector<Named> named{
        {panel.collapse_button(), "PanelCollapseButton", "Collapse trading panel"},
        {panel.close_button(), "PanelCloseButton", ""},
        {panel.buy_button(), "BuyButton", "Buy order"},
        {panel.sell_button(), "SellButton", "Sell order"},
        {panel.close_trade_button(), "CloseButton", "Close selected position"},
        {panel.risk_sizing_radio(), "SizingSegment", "Risk based position sizing"},
        {panel.fixed_sizing_radio(), "SizingSegment", "Fixed volume position sizing"},
        {panel.play_button(), "ReplayControlButton", "Play Pause"},
        {panel.next_button(), "ReplayControlButton", "Next Candle"},
        {panel.tick_next_button(), "ReplayControlButton", "Next Tick"},
        {panel.replay_progress(), "ReplayProgress", "Replay progress"},
        {panel.speed_selector(), "PlaybackSpeedCombo", "Playback Speed"},
        {panel.mini_speed_selector(), "PlaybackSpeedCombo", "Mini playback speed"},
        {panel.timeframe_selector(), "", "Active chart timeframe"},
        {panel.lot_size_input(), "", "Volume lot size"},
        {panel.risk_percent_input(), "", "Risk percent"},
        {panel.validation_message(), "FieldLabel", "Trade validation message"},
    };
    for (const auto& item : named) {
        if (*item.object_name != '\0') {
            EXPECT_EQ(item.widget->objectName(), item.object_name);
        }
        EXPECT_EQ(item.widget->accessibleName(), item.accessible_name) << item.object_name;
    }

    EXPECT_EQ(panel.risk_value()->text(), "100.00");
    EXPECT_EQ(panel.reward_value()->text(), "0.00");
    EXPECT_EQ(panel.ratio_value()->text(), "");
    EXPECT_EQ(panel.replay_state_text()->text(), "Ready | 0%");
    EXPECT_EQ(panel.news_notice()->text(), "No High Impact News");
    EXPECT_EQ(panel.calculated_lots_value()->text(), "0.01");
    EXPECT_TRUE(panel.calculated_lots_value()->isHidden());
    EXPECT_EQ(panel.account_figure("balance_value")->text(), "10,000.00");
    EXPECT_EQ(panel.account_figure("margin_level_value")->text(), QString::fromUtf8("∞"));
    EXPECT_EQ(panel.account_figure("pnl_value"), panel.account_figure("gross_pnl_value"));
    EXPECT_TRUE(panel.account_figure("used_margin_value")->isHidden());
    EXPECT_TRUE(panel.risk_sizing_radio()->isChecked());
    EXPECT_FALSE(panel.lot_size_input()->isEnabled());
    EXPECT_TRUE(panel.balance_input()->isReadOnly());
    EXPECT_FALSE(panel.previous_button()->isEnabled());
    EXPECT_EQ(panel.next_button()->toolTip(), "Replay navigation is initializing.");
    EXPECT_EQ(panel.challenge_status(), nullptr);

    // Ten speeds, a separator, then MAX, each with its value as data.
    ASSERT_EQ(panel.speed_selector()->count(), 12);
    EXPECT_EQ(panel.speed_selector()->itemText(0), "1x");
    EXPECT_EQ(panel.speed_selector()->itemText(9), "1000x");
    EXPECT_EQ(panel.speed_selector()->itemText(11), QString::fromUtf8("⚡ MAX"));
    EXPECT_EQ(panel.speed_selector()->itemData(11).toString(), "MAX");
    EXPECT_EQ(panel.timeframe_selector()->count(), 9);
    EXPECT_EQ(panel.timeframe_selector()->itemText(8), "MN1");
}

TEST(FloatingControlPanel, ReplaySectionTexts) {
    FloatingControlPanel panel("Prop Firm Challenge", nullptr, "H1");
    EXPECT_EQ(panel.timeframe_selector()->currentText(), "H1");
    ASSERT_NE(panel.challenge_status(), nullptr);
    EXPECT_EQ(panel.challenge_status()->text(), "Challenge | CREATED");
    panel.update_challenge_session(core::Json{{"challenge_name", "Phase 1"}, {"status", "ACTIVE"}});
    EXPECT_EQ(panel.challenge_status()->text(), "Challenge | Phase 1 | ACTIVE");

    panel.set_replay_status("Playing");
    EXPECT_EQ(panel.status_line()->text(), QString::fromUtf8("Trading | Prop Firm | ▶ Playing"));
    EXPECT_EQ(panel.play_button()->text(), "Pause");
    EXPECT_EQ(panel.mini_play_button()->accessibleName(), "Pause replay");
    panel.set_replay_status("Stopped");
    EXPECT_EQ(panel.status_line()->text(), QString::fromUtf8("Trading | Prop Firm | ■ Stopped"));
    EXPECT_EQ(panel.play_button()->text(), "Play");

    struct Progress {
        const char* text;
        int value;
    };
    for (const auto& c : std::vector<Progress>{{"No dataset", 0}, {"42%", 42}, {" 150% ", 100}, {"-3%", 0}}) {
        panel.update_playback_summary("Paused", "", "1x", c.text, "Paused", "Candle Replay");
        EXPECT_EQ(panel.replay_progress()->value(), c.value) << c.text;
        EXPECT_EQ(panel.replay_state_text()->text(), QString("Paused | ") + c.text);
    }

    panel.update_trader_utilities("", "");
    EXPECT_EQ(panel.session_label()->text(), QString::fromUtf8("Session: —"));
    EXPECT_EQ(panel.spread_label()->text(), QString::fromUtf8("Spread: —"));
    panel.update_trader_utilities("London", "0.8");
    EXPECT_EQ(panel.session_label()->text(), "Session: London");
    // A long session name gives way to the spread, which is always whole.
    panel.update_trader_utilities("London / New York Overlap", "0.00002");
    EXPECT_EQ(panel.spread_label()->text(), "Spread: 0.00002");
    EXPECT_GE(panel.spread_label()->width(), panel.spread_label()->sizeHint().width()) << "the spread is not cut";
    EXPECT_LE(panel.session_label()->fontMetrics().horizontalAdvance(panel.session_label()->text()),
              panel.session_label()->contentsRect().width());
    EXPECT_EQ(panel.session_label()->toolTip(), "Session: London / New York Overlap");

    bool tick_mode = false;
    ControlPanelOwnerHooks hooks;
    hooks.tick_replay_active = [&tick_mode] { return tick_mode; };
    panel.set_owner_hooks(hooks);
    panel.update_navigation_buttons(true, false, true, "Next Candle");
    EXPECT_TRUE(panel.next_button()->isEnabled());
    EXPECT_TRUE(panel.mini_next_button()->isEnabled());
    EXPECT_EQ(panel.mini_next_button()->toolTip(), "Next Candle");
    EXPECT_EQ(panel.previous_button()->toolTip(), QString::fromStdString(std::string(PREVIOUS_BAR_UNAVAILABLE_TOOLTIP)));
    EXPECT_FALSE(panel.tick_next_button()->isEnabled());
    tick_mode = true;
    panel.update_navigation_buttons(false, true, true, "Next Candle");
    EXPECT_TRUE(panel.tick_next_button()->isEnabled());
    EXPECT_EQ(panel.tick_next_button()->toolTip(), "Next Tick advances the certified tick replay engine.");
    EXPECT_FALSE(panel.play_button()->isEnabled());
    EXPECT_FALSE(panel.tick_previous_button()->isEnabled());

    panel.set_timeframe_value("D1");
    EXPECT_EQ(panel.timeframe_selector()->currentText(), "D1");
    panel.set_timeframe_value("H2");
    EXPECT_EQ(panel.timeframe_selector()->currentText(), "D1");
}

TEST(FloatingControlPanel, HeaderSymbolsAreGlyphsOfTheFontAndEveryTextFitsBothSizes) {
    FloatingControlPanel panel("Prop Firm Challenge");
    panel.show();
    for (const char* status : {"Playing", "Paused", "Stopped"}) {
        panel.set_replay_status(status);
        panel.status_line()->ensurePolished();
        EXPECT_EQ(test_support::missing_glyphs(*panel.status_line(), panel.status_line()->text()), QString())
            << status;
    }
    for (const bool collapsed : {false, true}) {
        panel.set_collapsed(collapsed);
        QApplication::processEvents();
        EXPECT_EQ(test_support::missing_glyphs(*panel.collapse_button(), panel.collapse_button()->text()), QString());
        EXPECT_EQ(test_support::clipped_texts(panel).join("\n").toStdString(), "") << (collapsed ? "collapsed" : "expanded");
    }
}

TEST(FloatingControlPanel, TheNewsLineKeepsTheEventsTimeWholeWhenItsTitleIsLong) {
    FloatingControlPanel panel("Training Mode");
    panel.show();
    QApplication::processEvents();
    QLabel* line = panel.news_notice();
    const QString tail = QStringLiteral("13:30, in 3h 05m");
    const QString full = QStringLiteral("USD Non-Farm Employment Change and Average Hourly Earnings (HIGH) ") + tail;
    // Through the account refresh's road, plain and with the alert look (wider padding).
    AccountPanelFigures figures;
    figures.news_notice = full.toStdString();
    figures.news_notice_tail = tail.toStdString();
    figures.news_style = "#FF4D4D";
    for (const bool alert : {false, true}) {
        figures.news_alert_active = alert;
        panel.show_account_figures(figures);
        const QString shown = line->text();
        EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->contentsRect().width()) << shown.toStdString();
        EXPECT_EQ(test_support::clipped_texts(panel).join("\n").toStdString(), "") << (alert ? "alert" : "plain");
        EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026 ") + tail)) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("USD Non-Farm"))) << shown.toStdString();
        EXPECT_EQ(line->toolTip(), full);
    }
    // Collapsed and expanded again: the line is fitted to its width once more.
    panel.set_collapsed(true);
    panel.set_collapsed(false);
    QApplication::processEvents();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
    EXPECT_TRUE(line->text().endsWith(tail));

    // A text with room to spare stays whole, without a tooltip.
    panel.set_news_notice(QStringLiteral("USD CPI (HIGH) 02:30, in 30m"), QStringLiteral("02:30, in 30m"));
    EXPECT_EQ(line->text(), QString("USD CPI (HIGH) 02:30, in 30m"));
    EXPECT_TRUE(line->toolTip().isEmpty());
}

TEST(FloatingControlPanel, SpeedSelectionBothWays) {
    FloatingControlPanel panel("Training Mode");
    std::vector<std::string> changes;
    ControlPanelActions actions;
    actions.change_speed = [&changes](const std::string& text) { changes.push_back(text); };
    panel.set_actions(actions);

    panel.show_replay_speed(std::string("max"));
    EXPECT_EQ(panel.speed_selector()->currentText(), QString::fromUtf8("⚡ MAX"));
    EXPECT_EQ(panel.mini_speed_selector()->currentText(), QString::fromUtf8("⚡ MAX"));
    EXPECT_TRUE(changes.empty());  // shown with the signals blocked
    panel.show_replay_speed(std::int64_t{7});  // no row: unchanged
    EXPECT_EQ(panel.speed_selector()->currentText(), QString::fromUtf8("⚡ MAX"));

    panel.speed_selector()->setCurrentIndex(2);
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes.back(), "5x");
    panel.mini_speed_selector()->setCurrentIndex(0);
    EXPECT_EQ(changes.back(), "1x");
    panel.speed_selector()->setCurrentIndex(11);
    EXPECT_EQ(changes.back(), "⚡ MAX");
}

TEST(FloatingControlPanel, ProjectionShapesTheTicket) {
    FloatingControlPanel panel("Training Mode");
    panel.set_trade_ui_projection(projection_with(4, 0));
    EXPECT_EQ(panel.metric_block()->minimumHeight(), 76);
    EXPECT_EQ(panel.metric_block()->maximumHeight(), 76);
    EXPECT_FALSE(panel.metric_label(3)->isHidden());
    EXPECT_TRUE(panel.metric_label(4)->isHidden());
    EXPECT_TRUE(panel.metric_value(5)->isHidden());
    EXPECT_EQ(panel.metric_value(2)->text(), "2");
    EXPECT_EQ(panel.lot_size_input()->decimals(), 1);
    EXPECT_EQ(panel.balance_input()->prefix(), "USD ");
    EXPECT_EQ(panel.quantity_label()->toolTip(), "Lots tooltip");

    panel.set_trade_ui_projection(projection_with(0, 2));
    EXPECT_EQ(panel.metric_block()->maximumHeight(), 22);
    EXPECT_EQ(panel.lot_size_input()->decimals(), 3);
    panel.set_trade_ui_projection(projection_with(8, 2));
    EXPECT_EQ(panel.metric_block()->maximumHeight(), 18 * 6 + 4);
}

TEST(FloatingControlPanel, ValidationLineShowsOnlyText) {
    FloatingControlPanel panel("Training Mode");
    panel.update_trade_validation_message("  Invalid lots: step mismatch.  ");
    EXPECT_EQ(panel.validation_message()->text(), "Invalid lots: step mismatch.");
    EXPECT_EQ(panel.validation_message()->toolTip(), "Invalid lots: step mismatch.");
    EXPECT_FALSE(panel.validation_message()->isHidden());
    panel.update_trade_validation_message("");
    EXPECT_TRUE(panel.validation_message()->isHidden());
}

TEST(FloatingControlPanel, CollapsingNearTheRightEdgeKeepsTheHeaderReachable) {
    FloatingControlPanel panel("Training Mode");
    const QRect area(0, 0, 1600, 900);
    ControlPanelOwnerHooks hooks;
    hooks.control_panel_movement_rect = [area] { return area; };
    panel.set_owner_hooks(hooks);
    panel.move(1560, 100);  // most of the panel outside the right edge
    panel.set_collapsed(true);
    EXPECT_EQ(panel.size(), QSize(312, 126));
    EXPECT_TRUE(panel.expanded_widgets()[1]->isHidden());
    EXPECT_FALSE(panel.mini_section()->isHidden());
    EXPECT_TRUE(panel.close_button()->isHidden());
    EXPECT_EQ(panel.collapse_button()->text(), QString::fromUtf8("▸"));
    EXPECT_EQ(panel.collapse_button()->accessibleName(), "Expand trading panel");
    // A 120 x 32 grab area stays inside: x at most right - 120 + 1.
    EXPECT_EQ(panel.pos(), QPoint(1599 - 120 + 1, 100));

    panel.move(-500, 880);
    panel.toggle_collapsed();
    EXPECT_EQ(panel.size(), QSize(352, 468));
    EXPECT_EQ(panel.pos(), QPoint(-352 + 120, 899 - 32 + 1));
    EXPECT_EQ(panel.collapse_button()->toolTip(), "Collapse to the Mini Trading Panel");
}

TEST(FloatingControlPanel, CloseAsksTheOwnerAndHeaderDragSparesTheButtons) {
    FloatingControlPanel panel("Training Mode");
    std::optional<bool> asked;
    ControlPanelOwnerHooks hooks;
    hooks.set_control_panel_visible = [&asked](bool visible) { asked = visible; };
    panel.set_owner_hooks(hooks);
    panel.show();
    QTest::mouseClick(panel.close_button(), Qt::LeftButton);
    EXPECT_EQ(asked, std::optional<bool>(false));
    EXPECT_TRUE(panel.isVisible());  // the owner decides

    QWidget* header = panel.header();
    const QPoint near_button = panel.collapse_button()->geometry().topLeft() - QPoint(3, 0);
    QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, near_button);
    EXPECT_FALSE(panel.panel_drag_active());
    QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, near_button);
    QTest::mousePress(panel.status_line(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(panel.panel_drag_active());
    QTest::mouseRelease(panel.status_line(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(panel.panel_drag_active());
}

TEST(FloatingControlPanel, ButtonsCallTheirActions) {
    FloatingControlPanel panel("Training Mode");
    std::vector<std::string> calls;
    ControlPanelActions actions;
    actions.open_buy_trade = [&calls] { calls.emplace_back("buy"); };
    actions.open_sell_trade = [&calls] { calls.emplace_back("sell"); };
    actions.toggle_replay = [&calls] { calls.emplace_back("toggle"); };
    actions.stop_replay = [&calls] { calls.emplace_back("stop"); };
    actions.change_timeframe = [&calls](const std::string& tf) { calls.push_back("tf " + tf); };
    panel.set_actions(actions);
    QTest::mouseClick(panel.buy_button(), Qt::LeftButton);
    panel.mini_sell_button()->click();
    panel.mini_play_button()->click();
    panel.stop_button()->click();
    panel.close_trade_button()->click();  // unset: nothing
    panel.timeframe_selector()->setCurrentText("M15");
    EXPECT_EQ(calls, (std::vector<std::string>{"buy", "sell", "toggle", "stop", "tf M15"}));
}

// Destroying the panel closes its window, which moves the focus out of the
// field being typed in: the field reports its edit when the panel's own
// members (its actions among them) are already gone, so none may hear it.
TEST(FloatingControlPanel, AFieldLosingTheFocusAsThePanelGoesReportsToNothing) {
    auto panel = std::make_unique<FloatingControlPanel>("Training Mode");
    int edits = 0;
    ControlPanelActions actions;
    actions.draft_fixed_quantity_editing_finished = [&edits] { ++edits; };
    panel->set_actions(actions);
    panel->apply_sizing_controls(false, 0.01);
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QDoubleSpinBox* lots = panel->lot_size_input();
    lots->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lots->hasFocus(); }));
    QTest::keyClicks(lots, "2");
    ASSERT_EQ(edits, 0);
    panel.reset();
    EXPECT_EQ(edits, 0);
}

}  // namespace
}  // namespace tav::trading_ui
