// Chart mouse interaction scripted on the fake chart: the hit tolerance and
// the precedence of targets, presses, moves, releases, double and right
// clicks, live position drags, draft level drags and the level menus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OrderFlowRig.hpp"

namespace tav::trading_ui {
namespace {

using testing::OrderFlowRig;
using testing::WorkspaceRig;
using trading::ChartTradeLevelType;
using trading::ChartTradeObjectType;
using trading::PendingOrderType;

//! The fake chart shows 1.0 .. 1.2 over 600 px: one pixel is 1/3000 of a price unit.
constexpr double PX = 0.2 / 600.0;

//! Records what reaches the drawing tools.
struct RecordingDrawingTools final : DrawingToolsPort {
    bool creating = false;
    std::string mode;
    int presses = 0;
    int moves = 0;
    int releases = 0;
    int stops = 0;
    int menus = 0;
    int properties = 0;
    bool properties_hit = false;
    int finished_paths = 0;
    PendingDraftStarter last_starter;
    [[nodiscard]] bool drawing_mode_active() const override { return creating; }
    [[nodiscard]] bool has_selection() const override { return false; }
    [[nodiscard]] std::string drawing_mode() const override { return mode; }
    void stop_drawing_in_progress() override {
        ++stops;
        creating = false;
        mode.clear();
    }
    bool finish_path() override {
        ++finished_paths;
        return true;
    }
    void chart_pressed(double, double, std::string_view) override { ++presses; }
    void chart_moved(double, double) override { ++moves; }
    void chart_released() override { ++releases; }
    bool open_drawing_properties_at(double, double) override {
        ++properties;
        return properties_hit;
    }
    bool show_drawing_context_menu(double, double, const PendingDraftStarter& start) override {
        ++menus;
        last_starter = start;
        return true;
    }
};

PendingOrderPtr add_order(WorkspaceRig& rig, PendingOrderType type, double entry, std::optional<double> sl,
                          std::optional<double> tp) {
    return rig.workspace->pending_order_manager().add(
        trading::PendingOrder::create(type, entry, 0.1, storage::TimeValue(testing::minute(0)), sl, tp));
}

TEST(ChartInput, ToleranceIsTwelvePixelsOfTheVisibleSpan) {
    WorkspaceRig rig;
    struct Case {
        std::optional<ChartPriceRange> range;
        double height;
        double tolerance;
    };
    const std::vector<Case> cases{
        {ChartPriceRange{1.0, 1.6}, 300.0, 0.024},           // 12 x 0.6 / 300
        {ChartPriceRange{1.0, 1.6}, 0.0, 0.012},             // no viewport height: 600 px
        {ChartPriceRange{1.0, 1.0000001}, 600.0, 5e-05},     // at least 5e-05
        {std::nullopt, 600.0, 5e-05},                        // the range cannot be read
    };
    for (const auto& c : cases) {
        rig.chart.view_range = c.range;
        rig.chart.view_height = c.height;
        EXPECT_NEAR(rig.workspace->chart_trade_hit_tolerance(), c.tolerance, 1e-12);
    }
}

TEST(ChartInput, SelectionBeatsDistanceAndPriorityBreaksTies) {
    WorkspaceRig rig;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const double y = 1.15;
    const auto position = rig.open_buy(0.1, y - 1 * PX, std::nullopt);
    const auto order = add_order(rig, PendingOrderType::BUY_LIMIT, 1.05, y + 3 * PX, std::nullopt);
    ASSERT_TRUE(position && order);

    // Unselected, the position's stop loss is nearer.
    auto hit = rig.workspace->resolve_workspace_chart_trade_target(y);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->identity.object_type(), ChartTradeObjectType::POSITION);

    // The selected pending order's stop loss 3 px away wins over the position's 1 px away.
    rig.workspace->pending_order_manager().select_draft(order->order_id());
    hit = rig.workspace->resolve_workspace_chart_trade_target(y);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->identity.object_type(), ChartTradeObjectType::PENDING_ORDER);
    EXPECT_EQ(hit->identity.level_type(), ChartTradeLevelType::STOP_LOSS);
    EXPECT_EQ(hit->identity.object_id(), order->order_id());

    // Equal distance, both unselected: the pending entry (20) before the position level (30).
    rig.workspace->pending_order_manager().clear_draft();
    const auto tie = add_order(rig, PendingOrderType::BUY_LIMIT, 1.05, std::nullopt, std::nullopt);
    tie->entry_price = 1.05;
    const auto tied_position = rig.open_buy(0.1, 1.05, std::nullopt);
    hit = rig.workspace->resolve_workspace_chart_trade_target(1.05);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->identity.object_type(), ChartTradeObjectType::PENDING_ORDER);
    EXPECT_EQ(hit->identity.level_type(), ChartTradeLevelType::ENTRY);

    // Nothing within 12 px, and a price that is no number, hit nothing.
    EXPECT_FALSE(rig.workspace->resolve_workspace_chart_trade_target(1.19));
    EXPECT_FALSE(rig.workspace->resolve_workspace_chart_trade_target(std::numeric_limits<double>::quiet_NaN()));

    // Position entries count only when asked for.
    EXPECT_FALSE(rig.workspace->resolve_workspace_chart_trade_target(position->entry_price + 20 * PX));
    const double entry = tied_position->entry_price;
    bool entry_listed = false;
    for (const auto& target : rig.workspace->chart_trade_hit_targets(true)) {
        entry_listed |= target.identity.level_type() == ChartTradeLevelType::ENTRY &&
                        target.identity.object_type() == ChartTradeObjectType::POSITION &&
                        target.price == core::Decimal::from_double(entry);
    }
    EXPECT_TRUE(entry_listed);

    // A level that is no finite price is no target and breaks no move.
    position->take_profit = std::numeric_limits<double>::quiet_NaN();
    const auto count = rig.workspace->chart_trade_hit_targets().size();
    EXPECT_NO_THROW((void)rig.workspace->workspace_chart_moved(10.0, 1.19));
    EXPECT_EQ(rig.workspace->chart_trade_hit_targets().size(), count);
}

TEST(ChartInput, PendingEntryPressOffTheOwnChartIsSwallowedUnlessSelected) {
    WorkspaceRig rig;
    RecordingDrawingTools drawings;
    rig.workspace->set_drawing_tools(&drawings);
    rig.chart.own_engine = false;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto order = add_order(rig, PendingOrderType::BUY_LIMIT, 1.05, std::nullopt, std::nullopt);

    EXPECT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.05 + 2 * PX, "left"));
    EXPECT_FALSE(rig.workspace->pending_order_drag_key());
    EXPECT_EQ(drawings.presses, 0);

    rig.workspace->pending_order_manager().select_draft(order->order_id());
    EXPECT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.05 + 2 * PX, "left"));
    EXPECT_EQ(rig.workspace->pending_order_drag_key(), order->order_id());
    EXPECT_EQ(drawings.presses, 0);

    // A press on nothing reaches the drawing tools and is not consumed.
    rig.workspace->clear_chart_trade_interaction("escape");
    EXPECT_FALSE(rig.workspace->workspace_chart_pressed(10.0, 1.19, "left"));
    EXPECT_EQ(drawings.presses, 1);
}

// An armed drawing tool owns the left button: presses and double clicks on a
// position's levels or a pending order's entry reach the drawing tools and
// change no level; with the tool put away the same press grabs the stop again.
TEST(ChartInput, AnArmedDrawingToolOwnsPressesOnTradeLevels) {
    WorkspaceRig rig;
    RecordingDrawingTools drawings;
    rig.workspace->set_drawing_tools(&drawings);
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto trade = rig.open_buy(0.1, 1.09, 1.12);
    const auto order = add_order(rig, PendingOrderType::BUY_LIMIT, 1.05, std::nullopt, std::nullopt);
    ASSERT_TRUE(trade && order);
    rig.workspace->pending_order_manager().select_draft(order->order_id());
    drawings.creating = true;
    drawings.mode = "fibonacci_retracement";
    for (const double y : {1.09 + 8 * PX, 1.12 - 5 * PX, 1.05}) {
        SCOPED_TRACE(y);
        EXPECT_FALSE(rig.workspace->workspace_chart_pressed(10.0, y, "left")) << "the click goes on to the tool";
        EXPECT_FALSE(rig.workspace->workspace_chart_released());
        EXPECT_FALSE(rig.workspace->workspace_chart_double_clicked(10.0, y, "left"));
    }
    EXPECT_EQ(drawings.presses, 3);
    EXPECT_EQ(drawings.releases, 3);
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_NONE);
    EXPECT_FALSE(rig.workspace->live_trade_drag_key());
    EXPECT_FALSE(rig.workspace->pending_order_drag_key());
    EXPECT_DOUBLE_EQ(*trade->stop_loss, 1.09);
    EXPECT_EQ(rig.workspace->pending_order_manager().draft_order_id(), order->order_id()) << "still selected";

    drawings.creating = false;
    drawings.mode.clear();
    EXPECT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.09 + 8 * PX, "left"));
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_LIVE_SL);
}

TEST(ChartInput, RightPressDuringALiveDragCancelsTheEditAndPlacement) {
    WorkspaceRig rig;
    RecordingDrawingTools drawings;
    rig.workspace->set_drawing_tools(&drawings);
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto trade = rig.open_buy(0.1, 1.09, 1.12);
    ASSERT_TRUE(trade);

    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.09 + PX, "left"));
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_LIVE_SL);
    ASSERT_TRUE(rig.workspace->live_trade_drag_key());
    EXPECT_EQ(rig.workspace->live_trade_drag_key()->second, "sl");
    EXPECT_TRUE(rig.workspace->chart_trade_interaction().active());

    EXPECT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.15, "right"));
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_NONE);
    EXPECT_FALSE(rig.workspace->live_trade_edit_session());
    EXPECT_FALSE(rig.workspace->live_trade_drag_key());
    EXPECT_TRUE(rig.prompts.menus.empty());
    EXPECT_DOUBLE_EQ(*trade->stop_loss, 1.09);

    // A right click in placement mode opens nothing and is consumed.
    rig.workspace->begin_live_trade_level_edit(trade->trade_id, "tp");
    EXPECT_TRUE(rig.workspace->workspace_chart_right_clicked(10.0, 1.12));
    EXPECT_TRUE(rig.prompts.menus.empty());
    EXPECT_EQ(drawings.menus, 0);
}

TEST(ChartInput, LiveDragFollowsThePointerAndCommitsOnConfirmation) {
    WorkspaceRig rig;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto trade = rig.open_buy(0.1, 1.09, std::nullopt);
    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.09, "left"));

    EXPECT_TRUE(rig.workspace->workspace_chart_moved(11.0, 1.08501));
    ASSERT_TRUE(rig.workspace->live_trade_edit_session());
    EXPECT_DOUBLE_EQ(*rig.workspace->live_trade_edit_session()->preview_price(), 1.08501);
    // An invalid chart price keeps the drag and the last valid preview (placement still takes the move).
    EXPECT_TRUE(rig.workspace->workspace_chart_moved(11.0, -1.0));
    EXPECT_EQ(rig.services.messages.back().first, "Invalid chart price.");
    ASSERT_TRUE(rig.workspace->live_trade_drag_key());
    EXPECT_DOUBLE_EQ(*rig.workspace->live_trade_edit_session()->preview_price(), 1.08501);

    rig.prompts.question_answer = true;
    EXPECT_TRUE(rig.workspace->workspace_chart_released());
    EXPECT_DOUBLE_EQ(*trade->stop_loss, 1.08501);
    EXPECT_EQ(rig.services.messages.back().first, "Live Stop Loss set to 1.08501");
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_NONE);
    EXPECT_EQ(rig.workspace->chart_trade_interaction().last_clear_reason(), "mouse_release");

    // Declined: the level stays and the status says so.
    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.08501, "left"));
    rig.workspace->workspace_chart_moved(11.0, 1.08);
    rig.prompts.question_answer = false;
    EXPECT_TRUE(rig.workspace->workspace_chart_released());
    EXPECT_DOUBLE_EQ(*trade->stop_loss, 1.08501);
    EXPECT_EQ(rig.services.messages.back().first, "Live Stop Loss modification cancelled");
}

TEST(ChartInput, ReleaseAfterTheDraggedPositionClosedChangesNothing) {
    WorkspaceRig rig;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto trade = rig.open_buy(0.1, 1.09, std::nullopt);
    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.09, "left"));
    rig.workspace->workspace_chart_moved(11.0, 1.095);
    // A stop-out closes the position without the closed-trade clean-up.
    rig.workspace->position_manager().close_position(storage::TimeValue(testing::minute(1)), 1.1, trade);
    const auto questions = rig.prompts.questions.size();

    EXPECT_TRUE(rig.workspace->workspace_chart_released());
    EXPECT_EQ(rig.services.messages.back().first, "Position is no longer open.");
    EXPECT_EQ(rig.prompts.questions.size(), questions);
    EXPECT_DOUBLE_EQ(*trade->stop_loss, 1.09);
    EXPECT_FALSE(rig.workspace->live_trade_drag_key());
    EXPECT_EQ(rig.workspace->chart_trade_interaction().last_clear_reason(), "position_closed_during_drag");
}

TEST(ChartInput, AChartContextChangeEndsTheDrag) {
    WorkspaceRig rig;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto trade = rig.open_buy(0.1, 1.09, std::nullopt);
    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.09, "left"));
    // The drag began on another instrument's chart.
    auto& interaction = rig.workspace->chart_trade_interaction();
    const auto state = *interaction.state();
    interaction.begin(state.identity, std::nullopt, 1.09, rig.workspace->chart_price_input_adapter(),
                      trading::ChartInteractionContext{"GBPUSD", "FOREX", "GBPUSD|FOREX|||"});

    rig.workspace->workspace_chart_moved(11.0, 1.095);
    EXPECT_EQ(rig.services.count("Chart symbol or market changed during the drag."), 1U);
    EXPECT_EQ(interaction.last_clear_reason(), "chart_context_changed");
    EXPECT_FALSE(rig.workspace->live_trade_drag_key());
    EXPECT_DOUBLE_EQ(*trade->stop_loss, 1.09);
}

TEST(ChartInput, AClickOnALevelWithoutDraggingIsNoDrag) {
    WorkspaceRig rig;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto order = add_order(rig, PendingOrderType::BUY_LIMIT, 1.05, 1.04, std::nullopt);
    const auto trade = rig.open_buy(0.1, 1.09, std::nullopt);
    ASSERT_TRUE(order && trade);
    const auto questions = rig.prompts.questions.size();
    // Each press lands beside the line and the hand wobbles by less than the drag distance.
    for (const double line : {1.05, 1.04, 1.09}) {
        ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, line + 4 * PX, "left")) << line;
        EXPECT_TRUE(rig.workspace->workspace_chart_moved(10.5, line + 7 * PX)) << line;
        EXPECT_TRUE(rig.workspace->workspace_chart_released()) << line;
        EXPECT_FALSE(rig.workspace->chart_trade_interaction().active()) << line;
    }
    EXPECT_TRUE(rig.modify.requests.empty()) << "no Modify dialog";
    EXPECT_EQ(rig.prompts.questions.size(), questions) << "no confirmation";
    EXPECT_DOUBLE_EQ(order->entry_price, 1.05);
    EXPECT_DOUBLE_EQ(*order->stop_loss, 1.04);
    EXPECT_DOUBLE_EQ(*trade->stop_loss, 1.09);
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_NONE);
    EXPECT_FALSE(rig.workspace->live_trade_edit_session());
    EXPECT_FALSE(rig.workspace->pending_order_modification_session());
    EXPECT_TRUE(rig.workspace->pending_order_manager().editing_order_ids().empty()) << "the order may trigger";

    // Past the drag distance the same gesture drags: the dialog opens with the level where it was let go.
    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.04 + 4 * PX, "left"));
    EXPECT_TRUE(rig.workspace->workspace_chart_moved(10.5, 1.035));
    EXPECT_TRUE(rig.workspace->workspace_chart_released());
    ASSERT_EQ(rig.modify.requests.size(), 1U);
    EXPECT_EQ(rig.modify.requests[0].values.stop_loss, std::optional(1.035));
    EXPECT_DOUBLE_EQ(*order->stop_loss, 1.04) << "cancelled in the dialog";
}

TEST(ChartInput, DraggedLevelsAreKeptOnThePriceGridTheyAreShownOn) {
    OrderFlowRig rig;  // an instrument without a tick size: its grid is the five decimals shown
    rig.chart_widget.show();
    const auto trade = rig.open_buy(0.80, 1.0950, std::nullopt);
    ASSERT_TRUE(trade);
    rig.prompts.question_answer = true;
    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.0950, "left"));
    EXPECT_TRUE(rig.workspace->workspace_chart_moved(11.0, 1.0605042832));
    EXPECT_TRUE(rig.workspace->workspace_chart_released());
    ASSERT_TRUE(trade->stop_loss);
    EXPECT_DOUBLE_EQ(*trade->stop_loss, 1.06050);
    EXPECT_EQ(rig.last_status(), "Live Stop Loss set to 1.06050");

    // Stopped out there, the result is what the shown prices say.
    rig.reveal(1.0700, 1.0700, 1.0500, 1.0550);
    ASSERT_EQ(trade->status, "CLOSED");
    EXPECT_DOUBLE_EQ(trade->close_price.value_or(0.0), 1.06050);
    EXPECT_NEAR(trade->profit, 0.80 * 100000.0 * (1.06050 - trade->entry_price), 1e-6);

    // A pending order's level and a draft's level alike.
    const auto order = add_order(rig, PendingOrderType::BUY_LIMIT, 1.05, 1.04, std::nullopt);
    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.04, "left"));
    EXPECT_TRUE(rig.workspace->workspace_chart_moved(11.0, 1.0333337));
    EXPECT_TRUE(rig.workspace->workspace_chart_released());
    ASSERT_EQ(rig.modify.requests.size(), 1U);
    EXPECT_EQ(rig.modify.requests[0].values.stop_loss, std::optional(1.03333));
    (void)rig.workspace->pending_order_manager().cancel(order->order_id());

    rig.workspace->open_buy_trade();
    const double stop = *rig.workspace->draft_order().pending_sl;
    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, stop, "left"));
    EXPECT_TRUE(rig.workspace->workspace_chart_moved(11.0, stop - 0.0066667));
    EXPECT_TRUE(rig.workspace->workspace_chart_released());
    EXPECT_DOUBLE_EQ(*rig.workspace->draft_order().pending_sl, std::round((stop - 0.0066667) * 1e5) / 1e5);
}

TEST(ChartInput, DoubleClicks) {
    WorkspaceRig rig;
    RecordingDrawingTools drawings;
    rig.workspace->set_drawing_tools(&drawings);
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto trade = rig.open_buy(0.1, std::nullopt, 1.12);

    // A drawing that opens its properties comes first.
    drawings.properties_hit = true;
    EXPECT_TRUE(rig.workspace->workspace_chart_double_clicked(10.0, 1.12, "left"));
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_NONE);
    drawings.properties_hit = false;

    // On a take-profit line: a live take-profit edit.
    EXPECT_TRUE(rig.workspace->workspace_chart_double_clicked(10.0, 1.12 + PX, "left"));
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_LIVE_TP);
    ASSERT_TRUE(rig.workspace->live_trade_edit_session());
    EXPECT_EQ(rig.workspace->live_trade_edit_session()->editing_level(), "tp");
    EXPECT_EQ(rig.workspace->active_trade_id(), trade->trade_id);

    // In placement mode, or with the right button, nothing.
    EXPECT_FALSE(rig.workspace->workspace_chart_double_clicked(10.0, 1.12, "left"));
    rig.workspace->cancel_placement();
    EXPECT_FALSE(rig.workspace->workspace_chart_double_clicked(10.0, 1.12, "right"));
    // A path in creation is finished.
    drawings.mode = "path";
    EXPECT_TRUE(rig.workspace->workspace_chart_double_clicked(10.0, 1.15, "left"));
    EXPECT_EQ(drawings.finished_paths, 1);
}

TEST(ChartInput, RightClicksRouteToLevelMenusOrTheDrawings) {
    WorkspaceRig rig;
    RecordingDrawingTools drawings;
    rig.workspace->set_drawing_tools(&drawings);
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto trade = rig.open_buy(0.1, 1.09, std::nullopt);

    // A position's entry line opens the position menu, without Move or Delete.
    EXPECT_TRUE(rig.workspace->workspace_chart_right_clicked(10.0, trade->entry_price));
    ASSERT_EQ(rig.prompts.menus.size(), 1U);
    EXPECT_EQ(rig.prompts.menus[0].front().text, "Close Trade");
    for (const auto& entry : rig.prompts.menus[0]) EXPECT_EQ(entry.text.rfind("Move Stop", 0), std::string::npos);

    // Empty chart: the drawing menu, whose pending entries start a draft at the price.
    EXPECT_TRUE(rig.workspace->workspace_chart_right_clicked(10.0, 1.17));
    EXPECT_EQ(drawings.menus, 1);
    drawings.last_starter(PendingOrderType::SELL_LIMIT, 1.17);
    EXPECT_EQ(rig.workspace->draft_order().type, trading::DraftOrderType::SELL_LIMIT);
    EXPECT_EQ(rig.workspace->pending_order_pricing_entry(), 1.17);

    // A drawing in creation: a right press cancels it, the click opens nothing.
    const int presses_before = drawings.presses;
    drawings.creating = true;
    EXPECT_TRUE(rig.workspace->workspace_chart_pressed(10.0, 1.17, "right"));
    EXPECT_EQ(drawings.stops, 1);
    EXPECT_EQ(drawings.presses, presses_before) << "the cancelling press is the workspace's own";
    drawings.creating = true;
    EXPECT_FALSE(rig.workspace->workspace_chart_right_clicked(10.0, 1.17));
    EXPECT_EQ(drawings.menus, 1);
    // No drawing tool armed: a right press goes to the chart (pan or menu) and
    // to the drawing drag controller, which profiles the pan.
    drawings.creating = false;
    EXPECT_FALSE(rig.workspace->workspace_chart_pressed(10.0, 1.17, "right"));
    EXPECT_EQ(drawings.presses, presses_before + 1);
}

TEST(ChartInput, PendingOrderLineMenu) {
    WorkspaceRig rig;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto order = add_order(rig, PendingOrderType::BUY_LIMIT, 1.05, 1.04, 1.07);

    // The entry line offers only Modify and Cancel.
    EXPECT_TRUE(rig.workspace->workspace_chart_right_clicked(10.0, 1.05));
    ASSERT_EQ(rig.prompts.menus.size(), 1U);
    std::vector<std::string> texts;
    for (const auto& entry : rig.prompts.menus[0]) texts.push_back(entry.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Modify Pending Order", "", "Cancel Pending Order"}));

    // "Remove Stop Loss" keeps the rest of the order.
    rig.prompts.menu_choices = {std::string("Remove Stop Loss")};
    EXPECT_TRUE(rig.workspace->pending_order_chart_context_requested(order->order_id(), "sl"));
    EXPECT_FALSE(order->stop_loss);
    EXPECT_DOUBLE_EQ(*order->take_profit, 1.07);
    EXPECT_DOUBLE_EQ(order->entry_price, 1.05);

    // Cancelled while the menu was open: any choice ends as no longer active.
    rig.prompts.menu_choices = {std::string("Remove Take Profit")};
    rig.prompts.during_menu = [&] { rig.workspace->pending_order_manager().cancel(order->order_id()); };
    EXPECT_FALSE(rig.workspace->pending_order_chart_context_requested(order->order_id(), "tp"));
    EXPECT_EQ(rig.services.messages.back().first, "Pending order is no longer active");
    EXPECT_DOUBLE_EQ(*order->take_profit, 1.07);
    rig.prompts.during_menu = nullptr;
    EXPECT_FALSE(rig.workspace->pending_order_chart_context_requested("unknown", "entry"));
}

TEST(DraftLevels, DraggingTheDraftStopLossResizesTheDraft) {
    OrderFlowRig rig;
    rig.chart_widget.show();
    rig.workspace->open_buy_trade();
    ASSERT_TRUE(rig.card_visible());
    const double stop = *rig.workspace->draft_order().pending_sl;
    const double lots = rig.workspace->draft_order().execution_lots();
    ASSERT_TRUE(rig.chart.draft_entry_line);
    EXPECT_DOUBLE_EQ(*rig.chart.draft_entry_line, 1.1);

    ASSERT_TRUE(rig.workspace->workspace_chart_pressed(10.0, stop, "left"));
    EXPECT_TRUE(rig.workspace->chart_trade_interaction().active());
    const double wider = stop - 0.0040;
    EXPECT_TRUE(rig.workspace->workspace_chart_moved(11.0, wider));
    EXPECT_DOUBLE_EQ(*rig.workspace->draft_order().pending_sl, wider);
    EXPECT_LT(rig.workspace->draft_order().execution_lots(), lots);
    EXPECT_TRUE(rig.chart.resize_cursor);

    EXPECT_TRUE(rig.workspace->workspace_chart_released());
    EXPECT_FALSE(rig.workspace->chart_trade_interaction().active());
    EXPECT_EQ(rig.workspace->chart_trade_interaction().last_clear_reason(), "mouse_release");
    EXPECT_FALSE(rig.chart.resize_cursor);

    // An invalid dragged price leaves the level and says so.
    rig.workspace->pending_trade_level_dragged("sl", -5.0);
    EXPECT_EQ(rig.last_status(), "Invalid chart price.");
    EXPECT_DOUBLE_EQ(*rig.workspace->draft_order().pending_sl, wider);
    rig.workspace->clear_chart_trade_interaction("escape");

    // Typed levels: blank clears, refusals name the level and leave it.
    rig.workspace->draft_take_profit_text_changed("  ");
    EXPECT_FALSE(rig.workspace->draft_order().pending_tp);
    rig.workspace->draft_stop_loss_text_changed("abc");
    EXPECT_EQ(rig.last_status(), "Stop Loss must be a finite numeric price.");
    rig.workspace->draft_stop_loss_text_changed("-1");
    EXPECT_EQ(rig.last_status(), "Stop Loss must be greater than zero.");
    EXPECT_DOUBLE_EQ(*rig.workspace->draft_order().pending_sl, wider);
    rig.workspace->draft_stop_loss_text_changed(" 1.094 ");
    EXPECT_DOUBLE_EQ(*rig.workspace->draft_order().pending_sl, 1.094);

    // A draft without levels leaves the chart without a draft entry line.
    rig.workspace->draft_stop_loss_text_changed("");
    EXPECT_FALSE(rig.chart.draft_entry_line);
}

TEST(DraftLevels, ConvertingADraftLevelOntoAPosition) {
    OrderFlowRig rig;
    const auto first = rig.open_buy(0.1);
    const auto second = rig.open_buy(0.2);
    ASSERT_TRUE(first && second);
    rig.workspace->open_buy_trade();
    const double stop = *rig.workspace->draft_order().pending_sl;

    // Two positions: a chooser, and cancelling it leaves the draft.
    rig.prompts.menu_choices = {std::string("Convert To Trade SL")};
    EXPECT_FALSE(rig.workspace->pending_level_context_requested("sl"));
    ASSERT_EQ(rig.prompts.chooser_titles, std::vector<std::string>{"Convert Pending Level"});
    const std::vector<std::string> labels{"Order " + first->visible_trade_id + " BUY " +
                                              rig.workspace->format_price(first->entry_price),
                                          "Order " + second->visible_trade_id + " BUY " +
                                              rig.workspace->format_price(second->entry_price)};
    EXPECT_EQ(rig.prompts.chooser_items[0], labels);
    EXPECT_DOUBLE_EQ(*rig.workspace->draft_order().pending_sl, stop);

    rig.prompts.menu_choices = {std::string("Convert To Trade SL")};
    rig.prompts.chooser_answer = labels[1];
    EXPECT_TRUE(rig.workspace->pending_level_context_requested("sl"));
    EXPECT_DOUBLE_EQ(*second->stop_loss, stop);
    EXPECT_FALSE(first->stop_loss);
    EXPECT_FALSE(rig.workspace->draft_order().pending_sl);
    EXPECT_EQ(rig.last_status(), "Pending SL converted to trade SL");

    // Nothing left to convert.
    EXPECT_FALSE(rig.workspace->convert_pending_level_to_trade_id("sl", first->trade_id));
    EXPECT_EQ(rig.last_status(), "No pending level to convert");
}

TEST(DraftLevels, WrongSideWarning) {
    WorkspaceRig rig;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto buy = rig.open_buy(0.1);
    ASSERT_TRUE(buy);
    const double entry = buy->entry_price;
    struct Case {
        std::string level;
        double price;
        bool wrong;
    };
    for (const auto& c : std::vector<Case>{{"sl", entry, true},
                                           {"sl", entry - 0.001, false},
                                           {"sl", entry + 0.001, true},
                                           {"tp", entry, true},
                                           {"tp", entry + 0.001, false}}) {
        EXPECT_EQ(rig.workspace->warn_if_trade_level_wrong_side(buy.get(), c.level, c.price), c.wrong)
            << c.level << " " << c.price;
    }
    EXPECT_FALSE(rig.workspace->warn_if_trade_level_wrong_side(nullptr, "sl", entry));
    EXPECT_FALSE(rig.workspace->warn_if_trade_level_wrong_side(buy.get(), "sl", std::nullopt));
}

TEST(ChartInput, LineClicksAndTradeLineDragCallbacks) {
    WorkspaceRig rig;
    rig.reveal(1.1, 1.1, 1.1, 1.1);
    const auto trade = rig.open_buy(0.1, 1.09, std::nullopt);

    // Two quick clicks on the same live line begin its edit; another button forgets the first.
    EXPECT_TRUE(rig.workspace->handle_live_trade_line_click(1.09, "left"));
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_NONE);
    EXPECT_FALSE(rig.workspace->handle_live_trade_line_click(1.09, "right"));
    EXPECT_TRUE(rig.workspace->handle_live_trade_line_click(1.09, "left"));
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_NONE);
    EXPECT_TRUE(rig.workspace->handle_live_trade_line_click(1.09, "left"));
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_LIVE_SL);
    rig.workspace->cancel_placement();

    // The trade line manager's drag: previews while moving, asks at the end.
    rig.workspace->trade_stop_loss_dragged(1.085, trade->trade_id, false);
    ASSERT_TRUE(rig.workspace->live_trade_edit_session());
    EXPECT_DOUBLE_EQ(*rig.workspace->live_trade_edit_session()->preview_price(), 1.085);
    rig.prompts.question_answer = true;
    rig.workspace->trade_stop_loss_dragged(1.086, trade->trade_id, true);
    EXPECT_DOUBLE_EQ(*trade->stop_loss, 1.086);
    EXPECT_EQ(rig.workspace->placement_mode(), PLACEMENT_NONE);
    // Refused by the challenge gate at the end: nothing changes.
    rig.gate.refused.insert("MODIFY_SL_TP");
    rig.workspace->trade_take_profit_dragged(1.12, trade->trade_id, true);
    EXPECT_FALSE(trade->take_profit);
}

TEST(ChartInput, AutoFollowMirrorsTheChartsFollowState) {
    WorkspaceRig rig;
    EXPECT_TRUE(rig.workspace->auto_follow_current_candle());
    rig.workspace->set_auto_follow_current_candle(false);
    rig.workspace->disable_auto_follow_current_candle();
    EXPECT_TRUE(rig.workspace->auto_follow_current_candle());
    rig.chart.policy = "replay_detached";
    rig.workspace->zoom_chart(1);
    EXPECT_FALSE(rig.workspace->auto_follow_current_candle());
    rig.chart.own_engine = false;
    rig.chart.policy = "replay_follow";
    rig.workspace->disable_auto_follow_current_candle();
    EXPECT_FALSE(rig.workspace->auto_follow_current_candle());
}

}  // namespace
}  // namespace tav::trading_ui
