// Position actions and the chart's trading levels: the position view, level
// and close-quantity checks, the bulk close, price candidates, the drag
// controller, hit resolution and the live level edit.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/orders/ChartTradeInteractionController.hpp"
#include "trading/orders/LiveTradeEditSession.hpp"
#include "trading/orders/chart_trade_hit.hpp"
#include "trading/orders/position_actions.hpp"

namespace tav::trading {
namespace {

using core::Decimal;
using test_support::message_of;

instruments::TradeUiProjection ui(double step, double minimum, bool fractions, int precision = 2) {
    instruments::TradeUiProjection projection;
    projection.symbol = "EURUSD";
    projection.quantity_step = step;
    projection.quantity_minimum = minimum;
    projection.quantity_supports_fraction = fractions;
    projection.quantity_precision = precision;
    return projection;
}

Trade position_actions_position(const char* remaining = "1.00", const char* status = "OPEN") {
    Trade trade;
    trade.trade_id = "p1";
    trade.direction = "buy";
    trade.entry_price = 1.1;
    trade.status = status;
    trade.stop_loss = 1.09;
    trade.original_quantity_exact = "1.00";
    trade.remaining_quantity_exact = remaining;
    trade.visible_trade_id = "10002";
    return trade;
}

TEST(PositionActionProjectionTest, OpenAndClosedPositions) {
    const auto view = PositionActionProjection::from_trade(position_actions_position("0.60"), ui(0.01, 0.01, true), 1.105);
    EXPECT_EQ(view.side, "BUY");
    EXPECT_EQ(view.remaining_quantity, Decimal("0.6"));
    EXPECT_EQ(view.closed_quantity.to_string(), "0.40");
    EXPECT_EQ(view.format_quantity(view.remaining_quantity), "0.60");
    EXPECT_EQ(view.current_price, 1.105);
    EXPECT_TRUE(view.can_modify && view.can_partial_close && view.can_full_close && view.can_remove_sl);
    EXPECT_FALSE(view.can_remove_tp);
    EXPECT_EQ(view.validation_reason, "");
    EXPECT_EQ(view.order_number, "10002");

    for (const auto& trade : {position_actions_position("1.00", "closed"), position_actions_position("0", "OPEN")}) {
        const auto closed = PositionActionProjection::from_trade(trade, ui(0.01, 0.01, true));
        EXPECT_EQ(closed.validation_reason, "Position is no longer open.");
        EXPECT_FALSE(closed.can_modify || closed.can_partial_close || closed.can_full_close ||
                     closed.can_remove_sl || closed.can_remove_tp);
    }
}

TEST(PositionActionsTest, ProtectiveLevelRules) {
    struct Case {
        const char* direction;
        const char* level;
        std::optional<double> value;
        std::optional<double> market;  // absent: the entry-side rule
        const char* reason;            // empty: accepted
    };
    const Case cases[] = {
        {"BUY", "sl", 1.100, {}, "Buy Stop Loss must be below the entry price."},
        {"BUY", "sl", 1.099, {}, ""},
        {"BUY", "sl", std::nullopt, {}, ""},
        {"buy", " TP ", 1.100, {}, "Buy Take Profit must be above the entry price."},
        {"SELL", "sl", 1.099, {}, "Sell Stop Loss must be above the entry price."},
        {"SELL", "tp", 1.101, {}, "Sell Take Profit must be below the entry price."},
        {"BUY", "entry", 1.0, {}, "Unknown protective level."},
        {"HOLD", "sl", 1.0, {}, "Position direction is unavailable."},
        {"BUY", "sl", -1.0, {}, "Protective level must be a positive finite price."},
        {"BUY", "sl", std::numeric_limits<double>::infinity(), {}, "Protective level must be a positive finite price."},
        {"BUY", "sl", 1.102, 1.105, ""},  // above the entry, below the bid
        {"BUY", "sl", 1.105, 1.105, "Buy Stop Loss must be below the current market price."},
        {"SELL", "sl", 1.105, 1.105, "Sell Stop Loss must be above the current market price."},
        {"BUY", "tp", 1.099, 1.105, "Buy Take Profit must be above the entry price."},
    };
    for (const auto& c : cases) {
        const auto value = c.value ? std::optional<instruments::PriceInput>(*c.value) : std::nullopt;
        const auto result =
            c.market ? validate_open_position_protective_level(c.direction, 1.1, *c.market, c.level, value)
                     : validate_position_protective_level(c.direction, 1.1, c.level, value);
        EXPECT_EQ(result.reason, c.reason) << c.direction << " " << c.level;
        EXPECT_EQ(result.accepted, std::string_view(c.reason).empty()) << c.direction << " " << c.level;
    }
    EXPECT_EQ(validate_position_protective_level("BUY", "abc", "sl", 1.0).reason, "Protective level must be numeric.");
    EXPECT_EQ(validate_open_position_protective_level("BUY", 1.1, std::nullopt, "sl", 1.0).reason,
              "Stop Loss and current market price must be numeric.");
    EXPECT_EQ(validate_open_position_protective_level("BUY", 1.1, 0.0, "SL", 1.0).reason,
              "Stop Loss and current market price must be positive finite prices.");
}

TEST(PositionActionsTest, CloseQuantityRules) {
    const auto lots = PositionActionProjection::from_trade(position_actions_position(), ui(0.01, 0.10, true));
    const auto shares = PositionActionProjection::from_trade(position_actions_position("10", "OPEN"), ui(1.0, 1.0, false, 0));
    struct Case {
        const PositionActionProjection* projection;
        const char* value;
        const char* reason;
        std::optional<const char*> remaining_after;
    };
    const Case cases[] = {
        {&lots, "abc", "Close quantity must be numeric.", {}},
        {&lots, "nan", "Close quantity must be finite.", {}},
        {&lots, "0", "Close quantity must be greater than zero.", {}},
        {&lots, "1.5", "Close quantity cannot exceed the remaining quantity.", {}},
        {&lots, "0.015", "Close quantity must align to the 0.01 step.", {}},
        {&lots, "0.95", "Remaining quantity must be zero or at least 0.1.", "0.05"},
        {&lots, " 1.00 ", "", "0"},
        {&lots, "0.5", "", "0.5"},
        {&shares, "1.5", "Fractional shares are not supported.", {}},
        {&shares, "4", "", "6"},
    };
    for (const auto& c : cases) {
        const auto result = validate_position_close_quantity(c.value, *c.projection);
        EXPECT_EQ(result.reason, c.reason) << c.value;
        EXPECT_EQ(result.accepted, std::string_view(c.reason).empty()) << c.value;
        ASSERT_EQ(result.remaining_after.has_value(), c.remaining_after.has_value()) << c.value;
        if (c.remaining_after) {
            EXPECT_EQ(*result.remaining_after, Decimal(*c.remaining_after)) << c.value;
        }
    }
    EXPECT_EQ(validate_position_close_quantity("0", lots).requested, Decimal(0));
    EXPECT_FALSE(validate_position_close_quantity("abc", lots).requested.has_value());
}

TEST(PositionActionsTest, BulkCloseSkipsGoneAndRefusedPositions) {
    auto open_trade = std::make_shared<Trade>(position_actions_position());
    auto closed_trade = std::make_shared<Trade>(position_actions_position("1.00", "CLOSED"));
    const auto resolver = [&](std::string_view id) -> std::shared_ptr<Trade> {
        if (id == "open" || id == "refused" || id == "throws" || id == "elsewhere") return open_trade;
        if (id == "closed") return closed_trade;
        return nullptr;
    };
    const auto result = close_positions_by_identity(
        {"open", "closed", "missing", "refused", "open", "throws", "elsewhere"}, resolver,
        [](std::string_view id) {
            if (id == "throws") throw std::runtime_error("book is busy");
            return id != "refused";
        },
        [](const Trade&) { return std::string(); });
    EXPECT_EQ(result.succeeded, (std::vector<std::string>{"open", "elsewhere"}));
    EXPECT_EQ(result.failed, (std::vector<BatchActionResult::Outcome>{{"refused", "Close command was rejected."},
                                                                       {"throws", "book is busy"}}));
    EXPECT_EQ(result.skipped,
              (std::vector<BatchActionResult::Outcome>{{"closed", "Position is already closed or unavailable."},
                                                       {"missing", "Position is already closed or unavailable."}}));
    EXPECT_EQ(result.summary(), "Succeeded: 2\nFailed: 2\nSkipped: 2");

    const auto checked = close_positions_by_identity({"open"}, resolver, [](std::string_view) { return true; },
                                                     [](const Trade&) { return std::string("Challenge locked."); });
    EXPECT_EQ(checked.skipped, (std::vector<BatchActionResult::Outcome>{{"open", "Challenge locked."}}));
}

ChartTradeObjectIdentity level(ChartTradeObjectType type, const char* id, ChartTradeLevelType level_type) {
    return ChartTradeObjectIdentity(type, id, level_type, "EURUSD", "forex");
}

const ChartPriceInputAdapter CENT_GRID(instruments::PricePresentation(2, Decimal("0.01"), std::nullopt, std::nullopt,
                                                                      "USD", "Tick"));

TEST(ChartTradeInteractionTest, PriceCandidates) {
    const auto snapped = CENT_GRID.candidate(1.236);
    EXPECT_TRUE(snapped.is_valid);
    EXPECT_EQ(*snapped.normalized_price, Decimal("1.24"));
    const auto negative = CENT_GRID.candidate(-1);
    EXPECT_FALSE(negative.is_valid);
    EXPECT_EQ(negative.reason, "not_positive");
    EXPECT_TRUE(negative.normalized_price.has_value());
    const auto junk = CENT_GRID.candidate("x");
    EXPECT_FALSE(junk.is_valid);
    EXPECT_EQ(junk.reason, "not_finite");
    EXPECT_FALSE(junk.raw_price || junk.normalized_price);

    EXPECT_EQ(message_of<core::ValueError>(
                  [] { (void)ChartTradeObjectIdentity(ChartTradeObjectType::DRAFT, "", ChartTradeLevelType::ENTRY, "S"); }),
              "Chart trade object identity requires an object ID.");
    EXPECT_EQ(message_of<core::ValueError>(
                  [] { (void)ChartTradeObjectIdentity(ChartTradeObjectType::DRAFT, "d", ChartTradeLevelType::ENTRY, ""); }),
              "Chart trade object identity requires a symbol.");
}

TEST(ChartTradeInteractionTest, DragLifecycle) {
    ChartTradeInteractionController controller;
    EXPECT_FALSE(controller.update(1.0, CENT_GRID).has_value());
    EXPECT_FALSE(controller.clear("escape").has_value());
    EXPECT_EQ(controller.last_clear_reason(), "escape");

    const ChartInteractionContext context{"EURUSD", "forex", "EURUSD|forex|1"};
    const auto& began = controller.begin(level(ChartTradeObjectType::POSITION, "p1", ChartTradeLevelType::STOP_LOSS),
                                         1.2, "abc", CENT_GRID, context, ChartPoint{10.0, 20.0});
    EXPECT_TRUE(controller.active());
    EXPECT_EQ(began.validation_state, "invalid");
    EXPECT_EQ(began.cursor_position, (ChartPoint{10.0, 20.0}));
    EXPECT_FALSE(controller.candidate_price().has_value());

    const auto moved = controller.update(1.234, CENT_GRID, ChartPoint{11.0, 25.0});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->validation_state, "valid");
    EXPECT_EQ(moved->mouse_origin, (ChartPoint{10.0, 20.0}));
    EXPECT_EQ(moved->original_price, Decimal("1.2"));
    EXPECT_EQ(*controller.candidate_price(), Decimal("1.23"));
    EXPECT_FALSE(controller.update(1.3, CENT_GRID)->cursor_position.has_value());
    EXPECT_TRUE(controller.context_matches(context));
    EXPECT_FALSE(controller.context_matches({"EURUSD", "forex", "other"}));

    const auto cleared = controller.clear("mouse_release");
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(cleared->identity.object_id(), "p1");
    EXPECT_FALSE(controller.active());
    EXPECT_FALSE(controller.context_matches(context));
    EXPECT_EQ(controller.last_clear_reason(), "mouse_release");
}

TEST(ChartTradeInteractionTest, HitPriorities) {
    using T = ChartTradeObjectType;
    using L = ChartTradeLevelType;
    // Every case with and without the doubles the prices came from: the
    // quick distance test must never change the choice, the inclusive edge included.
    for (const bool with_double : {false, true}) {
        SCOPED_TRACE(with_double ? "with doubles" : "decimals only");
        const auto target = [with_double](ChartTradeObjectIdentity identity, const char* price, int priority,
                                          bool selected = false, bool visible = true) {
            return ChartTradeHitTarget{std::move(identity), Decimal(price), priority, visible, selected,
                                       with_double ? std::optional<double>(std::stod(price)) : std::nullopt};
        };
        const std::vector<ChartTradeHitTarget> near_and_selected{
            target(level(T::POSITION, "p1", L::STOP_LOSS), "1.1000", 30),
            target(level(T::PENDING_ORDER, "o1", L::ENTRY), "1.1004", 20, true),
        };
        EXPECT_EQ(resolve_chart_trade_hit(near_and_selected, 1.1, 0.0005)->identity.object_id(), "o1");

        const std::vector<ChartTradeHitTarget> equal_distance{
            target(level(T::PENDING_ORDER, "o1", L::STOP_LOSS), "1.1002", 21),
            target(level(T::PENDING_ORDER, "o1", L::ENTRY), "1.0998", 20),
        };
        EXPECT_EQ(resolve_chart_trade_hit(equal_distance, 1.1, 0.0005)->identity.level_type(), L::ENTRY);

        const std::vector<ChartTradeHitTarget> ties{
            target(level(T::POSITION, "a", L::TAKE_PROFIT), "1.1", 10),
            target(level(T::DRAFT, "draft", L::TAKE_PROFIT), "1.1", 10),
            target(level(T::DRAFT, "draft", L::STOP_LOSS), "1.1", 10),
        };
        EXPECT_EQ(resolve_chart_trade_hit(ties, 1.1, 0.001)->identity.level_type(), L::STOP_LOSS);

        const std::vector<ChartTradeHitTarget> edges{
            target(level(T::POSITION, "hidden", L::STOP_LOSS), "1.1000", 30, true, false),
            target(level(T::POSITION, "edge", L::STOP_LOSS), "1.1005", 30),
            target(level(T::POSITION, "far", L::STOP_LOSS), "1.2", 1, true),
        };
        EXPECT_EQ(resolve_chart_trade_hit(edges, 1.1, -0.0005)->identity.object_id(), "edge");
        EXPECT_EQ(resolve_chart_trade_hit(edges, 1.0995, 0.0010)->identity.object_id(), "edge");
        EXPECT_EQ(resolve_chart_trade_hit(edges, 1.1, 0.0004), nullptr);
        EXPECT_THROW((void)resolve_chart_trade_hit(edges, "x", 0.1), core::ValueError);
    }
}

TEST(LiveTradeEditSessionTest, PreviewUntilCancelled) {
    LiveTradeEditSession session("p1", "SL", 1.09);
    EXPECT_EQ(session.editing_level(), "sl");
    session.update_preview(1.095);
    EXPECT_EQ(session.committed_price(), 1.095);
    session.cancel();
    session.update_preview(1.08);
    EXPECT_EQ(session.preview_price(), 1.095);
    EXPECT_FALSE(session.committed_price().has_value());
    EXPECT_EQ(message_of<core::ValueError>([] { LiveTradeEditSession("p1", "entry"); }),
              "editing_level must be 'sl' or 'tp'");
    EXPECT_EQ(message_of<core::ValueError>([] { LiveTradeEditSession("", "tp"); }), "trade_id is required");
}

}  // namespace
}  // namespace tav::trading
