// The workspace's pending-order modify dialog in the shell: the terminal's
// dialog preset with the proposal, Apply relabelled and wired to the
// workspace's confirm action, closed only when that action accepts it.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>

#include "app/ShellPendingModifyPrompt.hpp"
#include "journal/ui/PendingOrderModifyDialog.hpp"

namespace tav::app {
namespace {

trading_ui::PendingOrderModifyRequest request() {
    trading_ui::PendingOrderModifyRequest r;
    r.order_number = "10003";
    r.label = "Buy Limit";
    r.state = "PENDING";
    r.values.entry_price = 1.0950;
    r.values.stop_loss = 1.0900;
    r.values.lot_size = 0.25;
    r.values.risk_percent = 1.5;
    return r;
}

TEST(ShellPendingModifyPrompt, ConfirmRunsTheWorkspaceActionUntilItAccepts) {
    ShellPendingModifyPrompt prompt;
    std::vector<core::Json> payloads;
    bool enabled_during_action = true;
    QPushButton* confirm = nullptr;
    prompt.set_dialog_runner([&](journal::PendingOrderModifyDialog& dialog) {
        EXPECT_DOUBLE_EQ(dialog.entry_input->value(), 1.0950);
        EXPECT_DOUBLE_EQ(dialog.tp_input->value(), 0.0) << "an absent level shows as 0";
        confirm = dialog.buttons->button(QDialogButtonBox::Apply);
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->text(), "Confirm");
        EXPECT_EQ(confirm->accessibleDescription(), "Confirm pending-order drag modification");
        confirm->click();  // refused: the dialog stays
        EXPECT_FALSE(dialog.isVisible() && dialog.result() == QDialog::Accepted);
        dialog.sl_input->setValue(0.0);
        confirm->click();  // accepted
    });
    const bool accepted = prompt.run(request(), [&](trading_ui::PendingOrderModifyDialogHandle& handle) {
        handle.set_confirm_enabled(false);
        enabled_during_action = confirm != nullptr && confirm->isEnabled();
        payloads.push_back(handle.payload());
        handle.set_confirm_enabled(true);
        if (payloads.size() == 2) handle.accept();
    });
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(enabled_during_action);
    ASSERT_EQ(payloads.size(), 2U);
    EXPECT_DOUBLE_EQ(payloads[0]["stop_loss"].get<double>(), 1.0900);
    EXPECT_TRUE(payloads[0]["take_profit"].is_null());
    EXPECT_DOUBLE_EQ(payloads[0]["lot_size"].get<double>(), 0.25);
    EXPECT_TRUE(payloads[1]["stop_loss"].is_null()) << "0 removes the level";
}

TEST(ShellPendingModifyPrompt, ClosingWithoutConfirmIsNotAccepted) {
    ShellPendingModifyPrompt prompt;
    prompt.set_dialog_runner([](journal::PendingOrderModifyDialog& dialog) { dialog.reject(); });
    int calls = 0;
    EXPECT_FALSE(prompt.run(request(), [&](trading_ui::PendingOrderModifyDialogHandle&) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tav::app
