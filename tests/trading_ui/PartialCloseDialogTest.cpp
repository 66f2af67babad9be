// The partial-close dialog's input, validation and first value, the plain
// lot rule, and the two details dialogs.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "trading_ui/PartialCloseDialog.hpp"
#include "trading_ui/TradeDetailsDialogs.hpp"

namespace tav::trading_ui {
namespace {

trading::PositionActionProjection lots_position(const char* remaining, const char* minimum = "0.01") {
    trading::PositionActionProjection p;
    p.position_id = "abc";
    p.symbol = "EURUSD";
    p.side = "BUY";
    p.original_quantity = core::Decimal(remaining);
    p.remaining_quantity = core::Decimal(remaining);
    p.quantity_label = "Lots";
    p.quantity_step = core::Decimal("0.01");
    p.quantity_minimum = core::Decimal(minimum);
    p.quantity_precision = 2;
    p.supports_fraction = true;
    p.entry_price = 1.1;
    p.can_partial_close = true;
    return p;
}

TEST(PartialCloseDialog, FirstValueFollowsTheLastCloseWithinRange) {
    const auto position = lots_position("1.00");
    struct Case {
        std::optional<double> last;
        double expected;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, 0.01}, {0.30, 0.30}, {5.0, 0.01}, {0.0, 0.01}}) {
        PartialCloseDialog dialog(position, c.last);
        auto* input = qobject_cast<QDoubleSpinBox*>(dialog.quantity_input());
        ASSERT_NE(input, nullptr);
        EXPECT_DOUBLE_EQ(input->value(), c.expected);
        EXPECT_DOUBLE_EQ(input->maximum(), 1.0);
        EXPECT_EQ(input->accessibleName(), "Close Lots");
    }
    PartialCloseDialog dialog(position, 0.30);
    EXPECT_EQ(dialog.windowTitle(), "Partial Close");
    EXPECT_EQ(dialog.close_position_button()->text(), "Close Position");
    EXPECT_TRUE(dialog.close_position_button()->isEnabled());
    EXPECT_EQ(dialog.remaining_after_label()->text(), "0.70");
    EXPECT_EQ(dialog.close_quantity(), core::Decimal("0.30"));
}

TEST(PartialCloseDialog, RemainderBelowTheMinimumKeepsCloseDisabled) {
    PartialCloseDialog dialog(lots_position("1.00", "0.10"), 0.95);
    EXPECT_FALSE(dialog.close_position_button()->isEnabled());
    EXPECT_FALSE(dialog.validation_label()->text().isEmpty());
    EXPECT_FALSE(dialog.validation_result().accepted);
    qobject_cast<QDoubleSpinBox*>(dialog.quantity_input())->setValue(1.0);
    EXPECT_TRUE(dialog.close_position_button()->isEnabled());
    EXPECT_TRUE(dialog.validation_label()->text().isEmpty());
    EXPECT_EQ(dialog.remaining_after_label()->text(), "0.00");
}

TEST(PartialCloseDialog, WholeUnitsGetAnIntegerInput) {
    auto shares = lots_position("10");
    shares.quantity_label = "Shares";
    shares.quantity_step = core::Decimal("1");
    shares.quantity_minimum = core::Decimal("1");
    shares.quantity_precision = 0;
    shares.supports_fraction = false;
    PartialCloseDialog dialog(shares, std::nullopt);
    auto* input = qobject_cast<QSpinBox*>(dialog.quantity_input());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->minimum(), 0);
    EXPECT_EQ(input->maximum(), 10);
    EXPECT_EQ(input->value(), 1);
    EXPECT_EQ(input->accessibleName(), "Close Shares");
}

TEST(PartialCloseDialog, PlainVolumeRule) {
    struct Case {
        const char* text;
        double current;
        std::string message;
    };
    const std::vector<Case> cases{
        {"  ", 1.0, "Enter a close volume."},
        {"abc", 1.0, "Close volume must be a number."},
        {"0", 1.0, "Close volume must be greater than zero."},
        {"1.01", 1.0, "Close volume cannot exceed current volume."},
        {"0.995", 1.0, "Remaining volume must be at least 0.01 lots."},
        {"1.00", 1.0, ""},
        {" 0.3 ", 1.0, ""},
    };
    for (const auto& c : cases) {
        const auto result = validate_partial_close_volume(c.text, c.current, 0.01);
        EXPECT_EQ(result.accepted, c.message.empty()) << c.text;
        EXPECT_EQ(result.message, c.message) << c.text;
    }
    PartialCloseDialog dialog(PartialCloseVolumeInputs{"BUY", 2.0, 1.1, 1234.5}, std::nullopt);
    EXPECT_TRUE(dialog.validation_result().accepted);
}

TEST(TradeDetailsDialogs, AbsentValuesReadNotRecorded) {
    auto position = lots_position("1.00");
    position.stop_loss = 1.098;
    PositionDetailsDialog details(position, [](std::optional<double> p) {
        return p ? std::to_string(*p).substr(0, 7) : std::string();
    });
    EXPECT_EQ(details.windowTitle(), "Position Details");
    EXPECT_EQ(details.value_of("Stop Loss"), "1.09800");
    EXPECT_EQ(details.value_of("Take Profit"), "Not recorded");
    EXPECT_EQ(details.value_of("Order Number"), "Unassigned");
    EXPECT_EQ(details.value_of("Remaining Quantity"), "1.00");

    trading::PendingOrderActionProjection order;
    order.order_type = "BUY_LIMIT";
    order.quantity = core::Decimal("0.50");
    order.quantity_precision = 2;
    order.quantity_label = "Lots";
    order.entry_price = 1.095;
    order.order_number = "10007";
    PendingOrderDetailsDialog pending(order);
    EXPECT_EQ(pending.windowTitle(), "Pending Order Details");
    EXPECT_EQ(pending.value_of("Quantity"), "0.50 Lots");
    EXPECT_EQ(pending.value_of("Expiry"), "Not recorded");
    EXPECT_EQ(pending.value_of("Order Number"), "10007");
}

}  // namespace
}  // namespace tav::trading_ui
