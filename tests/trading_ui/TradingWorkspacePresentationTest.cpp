// Presentation: formatters, close reasons, session statistics, protective
// level edits, screenshots (names that cannot leave their folder, unique
// names without an order number, failed writes reported), the trade review
// and the shared price utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TradingWorkspaceFixtures.hpp"
#include "core/Errors.hpp"

namespace tav::trading_ui {
namespace {

using testing::WorkspaceRig;

trading::TradeRecord history_record(const std::string& trade_id, const std::string& order_number, double pnl = 0.0) {
    trading::TradeRecord record;
    record.trade_id = trade_id;
    record.visible_trade_id = order_number;
    record.direction = "BUY";
    record.profit_loss = pnl;
    record.entry_price = 1.1;
    record.exit_price = 1.1012345;
    return record;
}

TEST(TradingWorkspacePresentation, Formatters) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    EXPECT_EQ(ws.format_money(1234.5), "USD 1,234.50");
    EXPECT_EQ(ws.format_price(1.1), "1.10000");
    EXPECT_EQ(TradingWorkspace::format_margin_level(std::numeric_limits<double>::infinity()), "∞");
    EXPECT_EQ(TradingWorkspace::format_margin_level(1234.5), "1,234.50%");
    ws.reset_simulation(10000.0, "inr");
    EXPECT_EQ(ws.format_money(123456), "INR 1,23,456.00");
    ws.reset_simulation(10000.0, "");
    EXPECT_EQ(ws.current_terminal_account_summary().account_currency, "USD");
    EXPECT_EQ(trading_panel_news_impact_style("High"), "#FF4D4D");
    EXPECT_EQ(trading_panel_news_impact_style("Medium"), "#FFD54A");
    EXPECT_EQ(trading_panel_news_impact_style(""), "#FFFFFF");
}

TEST(TradingWorkspacePresentation, CloseReasonOfAnExit) {
    struct Case {
        std::optional<double> close;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "MANUAL"}, {1.0990 + 5e-11, "STOP_LOSS"}, {1.0990 + 1e-10, "MANUAL"},
        {1.1030, "TAKE_PROFIT"},  {1.1000, "MANUAL"},
    };
    for (const auto& c : cases) {
        trading::Trade trade;
        trade.stop_loss = 1.0990;
        trade.take_profit = 1.1030;
        trade.close_price = c.close;
        EXPECT_EQ(TradingWorkspace::close_reason_for_exit(trade), c.expected) << (c.close ? *c.close : -1.0);
    }
}

TEST(TradingWorkspacePresentation, SessionStatisticsCountOnlyThisSession) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    ws.restore_session_trade_ids({"a", "b", "c"});
    std::vector<trading::TradeRecord> history{history_record("a", "1", 10.0), history_record("b", "2", -4.0),
                                              history_record("c", "3", 0.0), history_record("old", "4", 99.0)};
    history[0].rr_achieved = 2.0;
    history[1].rr_achieved = -1.0;
    const auto stats = ws.current_session_statistics(history);
    EXPECT_EQ(stats.trades_today, 3U);
    EXPECT_EQ(stats.wins_today, 1U);
    EXPECT_EQ(stats.losses_today, 1U) << "a zero result counts in neither";
    EXPECT_DOUBLE_EQ(stats.todays_win_rate, 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(stats.todays_net_profit, 6.0);
    EXPECT_DOUBLE_EQ(stats.todays_average_rr, 1.0 / 3.0);
    EXPECT_EQ(ws.current_session_statistics({}), SessionStatistics{});
}

TEST(TradingWorkspacePresentation, ProtectiveLevelEdits) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto trade = rig.open_buy(1.0, 1.0990);
    ASSERT_TRUE(trade);

    EXPECT_FALSE(ws.modify_position_level_by_id(trade->trade_id, "tp", 1.0950)) << "a BUY target below the entry";
    EXPECT_FALSE(trade->take_profit);
    EXPECT_FALSE(ws.modify_position_level_by_id(trade->trade_id, "entry", 1.2)) << "unknown field: silent";
    EXPECT_EQ(rig.services.messages.back().first, "Buy Take Profit must be above the entry price.");
    EXPECT_FALSE(ws.modify_position_level_by_id(trade->trade_id, "sl", 1.1005)) << "a BUY stop above the market";
    EXPECT_EQ(trade->stop_loss, std::optional(1.0990));

    EXPECT_TRUE(ws.modify_position_level_by_id(trade->trade_id, "tp", 1.1050));
    EXPECT_EQ(trade->take_profit, std::optional(1.1050));
    EXPECT_TRUE(ws.modify_position_level_by_id(trade->trade_id, "sl", std::nullopt)) << "removal skips the checks";
    EXPECT_FALSE(trade->stop_loss);

    EXPECT_FALSE(ws.modify_position_level_by_id("gone", "sl", 1.0990));
    EXPECT_EQ(rig.services.messages.back().first, "Position is already closed or unavailable");
}

TEST(TradingWorkspacePresentation, PriceUtilities) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    // The legacy EURUSD instrument has no tick size: a price snaps to the five decimals it is shown with.
    EXPECT_DOUBLE_EQ(ws.normalize_chart_price(1.1234567), 1.12346);
    EXPECT_DOUBLE_EQ(ws.normalize_chart_price(1.123455), 1.12346) << "ties away from zero";
    for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        try {
            (void)ws.normalize_chart_price(bad);
            ADD_FAILURE() << bad;
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), "Price must be finite and greater than zero.");
        }
    }
    EXPECT_DOUBLE_EQ(ws.validated_ui_price(1.12345, "Entry"), 1.12345);
    const auto message = [&](double value) {
        try {
            (void)ws.validated_ui_price(value, "Take Profit");
        } catch (const core::ValueError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(-1.0), "Take Profit must be greater than zero.");
    EXPECT_EQ(message(std::nan("")), "Take Profit must be a finite numeric price.");

    const auto levels = ws.set_default_draft_levels(1.1);
    EXPECT_EQ(ws.draft_order().pending_sl, std::optional(levels.stop_loss.to_double()));
    EXPECT_EQ(ws.draft_order().pending_tp, std::optional(levels.take_profit.to_double()));
    EXPECT_LT(*ws.draft_order().pending_sl, 1.1);

    const auto context = ws.current_chart_interaction_context();
    EXPECT_EQ(context.symbol, "EURUSD");
    EXPECT_EQ(context.market, "forex");
    EXPECT_EQ(context.revision.substr(0, 13), "EURUSD|forex|");

    EXPECT_EQ(ws.format_trade_time(testing::minute(61)), "2024-01-02 01:01");
    EXPECT_EQ(ws.format_trade_time(std::string("not a time")), "not a time");

    rig.services.window = false;
    rig.services.messages.clear();
    ws.show_status_message("hidden");
    EXPECT_TRUE(rig.services.messages.empty()) << "no window, no status message";
}

TEST(TradingWorkspacePresentation, ScreenshotNamesStayInTheScreenshotsFolder) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    auto& records = ws.history()->edit_records();
    records.push_back(history_record("t-digits", "12"));
    records.push_back(history_record("t-crafted", "../../outside"));
    records.push_back(history_record("t-empty", ""));
    const auto folder = rig.services.folder / "Screenshots";

    const auto digits = ws.capture_trade_screenshot("t-digits");
    ASSERT_TRUE(digits);
    EXPECT_EQ(*digits, folder / "order_12.png");
    EXPECT_TRUE(std::filesystem::exists(*digits));
    EXPECT_EQ(rig.journal.entries["t-digits"].screenshot_path, digits->string());
    EXPECT_EQ(rig.services.messages.back().first, "Screenshot saved: " + digits->string());

    const auto crafted = ws.capture_trade_screenshot("t-crafted");
    ASSERT_TRUE(crafted);
    EXPECT_EQ(crafted->parent_path(), folder);
    EXPECT_EQ(crafted->filename().string().rfind("order_Unassigned_", 0), 0U) << *crafted;
    EXPECT_FALSE(std::filesystem::exists(rig.services.folder.parent_path() / "outside.png"));

    const auto first = ws.capture_trade_screenshot("t-empty");
    const auto second = ws.capture_trade_screenshot("t-empty");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second) << "captures without an order number never replace each other";
    EXPECT_TRUE(std::filesystem::exists(*first));
}

TEST(TradingWorkspacePresentation, FailedScreenshotIsReportedAndNotStored) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    ws.history()->edit_records().push_back(history_record("t1", "5"));
    rig.chart.grab_fails = true;
    EXPECT_FALSE(ws.capture_trade_screenshot("t1"));
    EXPECT_TRUE(rig.journal.entries["t1"].screenshot_path.empty());
    EXPECT_EQ(rig.services.count_prefix("Screenshot saved"), 0U);
    ASSERT_EQ(rig.prompts.warnings.size(), 1U);
    EXPECT_EQ(rig.prompts.warnings[0].first, "Screenshot Failed");
}

TEST(TradingWorkspacePresentation, TradeReviewContent) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    ws.open_trade_review("unknown");
    EXPECT_TRUE(rig.prompts.reviews.empty()) << "no journal entry, no dialog";

    auto record = history_record("t1", "");
    record.profit_loss = -25.5;
    ws.history()->edit_records().push_back(record);
    rig.journal.create_for_trade(record);
    rig.journal.entries["t1"].screenshot_path = "/no/such/file.png";
    rig.journal.entries["t1"].rr = -1.14;
    ws.open_trade_review("t1");
    ASSERT_EQ(rig.prompts.reviews.size(), 1U);
    const auto& review = rig.prompts.reviews[0];
    EXPECT_TRUE(review.screenshot_path.empty()) << "a missing file shows the no-screenshot label";
    const std::vector<std::string> expected{
        "Order Number: Unassigned", "Direction: BUY",  "Profit/Loss: USD -25.50", "RR: -1.14", "Setup Tag: ",
        "Mistake Tag: ",            "Entry Price: 1.10000", "Exit Price: 1.10123", "Notes: "};
    EXPECT_EQ(review.detail_lines, expected);
}

TEST(TradingWorkspacePresentation, ActiveTradeFollowsTheBook) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto a = rig.open_buy(1.0);
    const auto b = rig.open_buy(1.0);
    ws.set_active_trade(std::string("closed-or-unknown"));
    EXPECT_FALSE(ws.active_trade_id());
    const int overlays = rig.chart.overlay_updates;
    ws.set_active_trade(std::nullopt);
    EXPECT_GT(rig.chart.overlay_updates, overlays) << "overlays refresh in every case";
    ws.sync_active_trade_after_position_change();
    EXPECT_EQ(ws.active_trade_id(), std::optional(b->trade_id)) << "the last in the book's order";
    ws.sync_active_trade_after_position_change(a->trade_id);
    EXPECT_EQ(ws.active_trade_id(), std::optional(a->trade_id));
    EXPECT_EQ(ws.active_trade_or_latest(), a);
}


}  // namespace
}  // namespace tav::trading_ui

#include <QDialog>
#include <QLabel>

#include "trading_ui/QtUserPrompts.hpp"
#include "ui/message_box_title.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tav::trading_ui {
namespace {

// The question of a pending order's Cancel is short ("Cancel Buy Limit
// #10002?"): its box is still wide enough for the title bar to show "Cancel
// Pending Order" whole beside the window's icon and buttons.
TEST(TradingWorkspacePresentation, AShortQuestionsBoxIsAsWideAsItsTitle) {
    QtUserPrompts prompts;
    int width = 0;
    int title_width = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        width = box->width();
        QFont bold = box->font();
        bold.setBold(true);
        title_width = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        box->button(QMessageBox::Cancel)->click();
    });
    poll.start();
    EXPECT_FALSE(prompts.question_yes_cancel("Cancel Pending Order", "Cancel Buy Limit #10002?"));
    ASSERT_GT(title_width, 0) << "no question";
    EXPECT_GE(width, title_width + tav::ui::TITLE_BAR_DECORATION_WIDTH);
}

TEST(TradingWorkspacePresentation, TradeReviewDialogShowsPictureOrNotice) {
    TradeReviewContent none;
    none.detail_lines = {"Order Number: 12", "Direction: BUY"};
    const auto plain = QtUserPrompts::build_trade_review_dialog(none);
    EXPECT_EQ(plain->windowTitle(), "Trade Review");
    EXPECT_EQ(plain->size(), QSize(760, 560));
    bool notice = false;
    for (const auto* label : plain->findChildren<QLabel*>()) notice |= label->text() == "No screenshot captured.";
    EXPECT_TRUE(notice);
    const auto* details = plain->findChild<QLabel*>("TradeReviewDetails");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->text(), "Order Number: 12\nDirection: BUY");

    const auto file = std::filesystem::temp_directory_path() / ("tav_review_" + std::to_string(::getpid()) + ".png");
    QImage image(1440, 320, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    TradeReviewContent with_picture;
    with_picture.screenshot_path = file.string();
    const auto pictured = QtUserPrompts::build_trade_review_dialog(with_picture);
    const auto* shown = pictured->findChild<QLabel*>("TradeReviewImage");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixmap().size(), QSize(720, 160)) << "scaled to fit 720 x 320, keeping the aspect";
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace tav::trading_ui

namespace tav::trading_ui {
namespace {

TEST(TradingWorkspacePresentation, AccountPanelFiguresAndProjectionOnlyWhenChanged) {
    testing::WorkspaceRig rig;
    testing::FakePanel panel;
    rig.services.panel = &panel;
    auto& ws = *rig.workspace;
    ws.refresh_account_panel();
    ASSERT_TRUE(panel.figures);
    EXPECT_EQ(panel.figures->balance_value, "USD 10,000.00");
    EXPECT_EQ(panel.figures->margin_level_value, "∞");
    EXPECT_EQ(panel.figures->news_notice, "No High Impact News");
    EXPECT_EQ(panel.figures->news_style, "#FFFFFF");
    EXPECT_EQ(panel.projection_sets, 1);

    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto trade = rig.open_buy(1.0);
    rig.reveal(1.1010, 1.1010, 1.1010, 1.1010);  // +10 pips: floating 100
    trade->total_commission = 7.0;  // after the valuation, which rewrites them from the ledger
    trade->total_swap = 1.5;
    ws.refresh_account_panel();
    EXPECT_EQ(panel.figures->gross_pnl_value, "USD 100.00");
    EXPECT_EQ(panel.figures->execution_costs_value, "USD -8.50");
    EXPECT_EQ(panel.figures->commission_cost_value, "USD -7.00");
    EXPECT_EQ(panel.figures->swap_cost_value, "USD -1.50");
    EXPECT_EQ(panel.figures->net_pnl_value, "USD 91.50");
    EXPECT_NE(panel.figures->margin_level_value, "∞");
    const int sets = panel.projection_sets;
    ws.refresh_account_panel();
    EXPECT_EQ(panel.projection_sets, sets) << "an equal projection is not handed over again";

    // Closing the position shown live returns the panel to the draft.
    ws.show_trade_live_in_panel(trade->trade_id);
    const int renders = panel.draft_renders;
    trade->status = "CLOSED";
    ws.handle_trade_closed_ui_cleanup(*trade);
    EXPECT_EQ(ws.trading_panel_mode(), "DRAFT");
    EXPECT_EQ(panel.draft_renders, renders + 1);
}

}  // namespace
}  // namespace tav::trading_ui
