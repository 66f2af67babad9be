// The pending-order modify dialog: fields, ranges, the payload and the levels
// of instruments priced above a million.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "journal/ui/PendingOrderModifyDialog.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::journal {
namespace {

trading::PendingOrder buy_limit(double entry, std::optional<double> stop, std::optional<double> target) {
    return trading::PendingOrder::create(trading::PendingOrderType::BUY_LIMIT, entry, 0.0,
                                         storage::TimeValue(core::UtcTime{}), stop, target, std::nullopt, {}, {},
                                         "1042");
}

TEST(PendingOrderModifyDialog, ShowsTheOrderAndReturnsItsEdits) {
    PendingOrderModifyDialog dialog(buy_limit(1.08500, std::nullopt, 1.09000));
    EXPECT_EQ(dialog.windowTitle(), "Modify Pending Order");
    EXPECT_EQ(dialog.buttons->button(QDialogButtonBox::Apply)->text(), "Apply");
    EXPECT_EQ(dialog.sl_input->value(), 0.0);
    EXPECT_EQ(dialog.lot_input->value(), 0.01);  // no quantity: the smallest one
    EXPECT_EQ(dialog.risk_input->suffix(), "%");
    const QList<QLabel*> metrics = dialog.findChildren<QLabel*>("DialogMetricValue");
    ASSERT_EQ(metrics.size(), 3);
    EXPECT_EQ(metrics[0]->text(), "1042");
    EXPECT_EQ(metrics[2]->text(), "PENDING");

    core::Json payload = dialog.payload();
    EXPECT_DOUBLE_EQ(payload["entry_price"].get<double>(), 1.085);
    EXPECT_TRUE(payload["stop_loss"].is_null());
    EXPECT_DOUBLE_EQ(payload["take_profit"].get<double>(), 1.09);
    EXPECT_EQ(std::vector<std::string>({"entry_price", "stop_loss", "take_profit", "lot_size", "risk_percent"}),
              [&] {
                  std::vector<std::string> keys;
                  for (const auto& item : payload.items()) keys.push_back(item.key());
                  return keys;
              }());

    dialog.risk_input->setValue(250.0);  // clamped by the field
    dialog.sl_input->setValue(1.08);
    payload = dialog.payload();
    EXPECT_DOUBLE_EQ(payload["risk_percent"].get<double>(), 100.0);
    EXPECT_DOUBLE_EQ(payload["stop_loss"].get<double>(), 1.08);

    // Apply does not close the dialog by itself.
    dialog.show();
    dialog.buttons->button(QDialogButtonBox::Apply)->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(PendingOrderModifyDialog, LevelsAboveAMillionAreKeptAsTheyAre) {
    // An index priced above a million: showing the dialog and editing only the
    // risk must hand the levels back unchanged.
    PendingOrderModifyDialog dialog(buy_limit(2'100'000.0, 2'000'000.0, 2'300'000.0));
    dialog.risk_input->setValue(1.5);
    const core::Json payload = dialog.payload();
    EXPECT_DOUBLE_EQ(payload["stop_loss"].get<double>(), 2'000'000.0);
    EXPECT_DOUBLE_EQ(payload["take_profit"].get<double>(), 2'300'000.0);
    EXPECT_DOUBLE_EQ(payload["entry_price"].get<double>(), 2'100'000.0);
}

TEST(PendingOrderModifyDialog, ACommaInAFieldIsTheDecimalSeparator) {
    PendingOrderModifyDialog dialog(buy_limit(1.08500, std::nullopt, std::nullopt));
    const auto type = [](QDoubleSpinBox* field, const char* text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    };
    type(dialog.lot_input, "1,5");
    type(dialog.entry_input, "1,0842");
    type(dialog.risk_input, "0,5");
    const core::Json payload = dialog.payload();
    EXPECT_DOUBLE_EQ(payload["lot_size"].get<double>(), 1.5);
    EXPECT_DOUBLE_EQ(payload["entry_price"].get<double>(), 1.0842);
    EXPECT_DOUBLE_EQ(payload["risk_percent"].get<double>(), 0.5);
}

}  // namespace
}  // namespace tav::journal
