// app/ShellPendingModifyPrompt.cpp
#include "app/ShellPendingModifyPrompt.hpp"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>

#include "journal/ui/PendingOrderModifyDialog.hpp"
#include "ui/guarded.hpp"

namespace tav::app {

namespace {

class DialogHandle final : public trading_ui::PendingOrderModifyDialogHandle {
public:
    DialogHandle(journal::PendingOrderModifyDialog& dialog, QPushButton* confirm) : dialog_(dialog), confirm_(confirm) {}
    [[nodiscard]] core::Json payload() const override { return dialog_.payload(); }
    void set_confirm_enabled(bool enabled) override {
        if (confirm_) confirm_->setEnabled(enabled);
    }
    void accept() override { dialog_.accept(); }

private:
    journal::PendingOrderModifyDialog& dialog_;
    QPointer<QPushButton> confirm_;
};

}  // namespace

bool ShellPendingModifyPrompt::run(const trading_ui::PendingOrderModifyRequest& request,
                                   const std::function<void(trading_ui::PendingOrderModifyDialogHandle&)>& on_confirm) {
    journal::PendingOrderModifyValues values;
    values.visible_trade_id = request.order_number;
    values.label = request.label;
    values.state = request.state;
    values.entry_price = request.values.entry_price;
    values.stop_loss = request.values.stop_loss;
    values.take_profit = request.values.take_profit;
    values.lot_size = request.values.lot_size;
    values.risk_percent = request.values.risk_percent;
    journal::PendingOrderModifyDialog dialog(values, parent_.data(), request.trade_ui ? &*request.trade_ui : nullptr);
    // The proposal fills the inputs; an absent level is 0, which the dialog reads back as absent.
    dialog.entry_input->setValue(request.values.entry_price);
    dialog.sl_input->setValue(request.values.stop_loss.value_or(0.0));
    dialog.tp_input->setValue(request.values.take_profit.value_or(0.0));
    dialog.lot_input->setValue(request.values.lot_size);
    dialog.risk_input->setValue(request.values.risk_percent);
    if (request.risk_percent_per_lot) {
        dialog.set_risk_per_lot(request.risk_percent_per_lot);
    }
    QPushButton* confirm = dialog.buttons->button(QDialogButtonBox::Apply);
    DialogHandle handle(dialog, confirm);
    if (confirm != nullptr) {
        confirm->setText(QString::fromStdString(request.confirm_text));
        confirm->setAccessibleDescription(QString::fromStdString(request.confirm_description));
        QObject::connect(confirm, &QPushButton::clicked, &dialog,
                         tav::ui::guarded("PendingOrderModifyDialog.confirm", [&] { on_confirm(handle); }));
    }
    if (runner_) {
        runner_(dialog);
    } else {
        dialog.exec();
    }
    return dialog.result() == QDialog::Accepted;
}

}  // namespace tav::app
