// journal/ui/PendingOrderModifyDialog.cpp
#include "journal/ui/PendingOrderModifyDialog.hpp"

#include <algorithm>
#include <cmath>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "core/EnumText.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "trading/orders/PendingOrder.hpp"
#include "ui/DecimalSpinBox.hpp"
#include "ui/accessibility/DialogFocusManager.hpp"

namespace tav::journal {

namespace {

QLabel* metric_label(const std::optional<std::string>& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text.value_or(std::string())), parent);
    label->setObjectName("DialogMetricValue");
    return label;
}

struct PriceRules {
    int decimals = 5;
    double step = 0.0001;
    double minimum = 1e-5;
    QString tooltip;
};

PriceRules price_rules(const instruments::TradeUiProjection* trade_ui) {
    PriceRules rules;
    if (trade_ui == nullptr) return rules;
    rules.decimals = trade_ui->price.precision();
    rules.step = trade_ui->price.input_step().to_double();
    rules.minimum = std::min(rules.step, std::pow(10.0, -rules.decimals));
    rules.tooltip = QString::fromStdString(trade_ui->price.input_tooltip());
    return rules;
}

//! A finite value, or nothing.
std::optional<double> finite(std::optional<double> value) {
    return value && std::isfinite(*value) ? value : std::nullopt;
}

}  // namespace

PendingOrderModifyValues PendingOrderModifyValues::of(const trading::PendingOrder& order) {
    PendingOrderModifyValues values;
    values.visible_trade_id = order.visible_trade_id;
    values.label = std::string(order.label());
    values.state = std::string(core::enum_text(order.state));
    values.entry_price = order.entry_price;
    values.stop_loss = order.stop_loss;
    values.take_profit = order.take_profit;
    values.lot_size = order.lot_size;
    values.risk_percent = order.risk_percent;
    return values;
}

PendingOrderModifyDialog::PendingOrderModifyDialog(const trading::PendingOrder& order, QWidget* parent,
                                                   const instruments::TradeUiProjection* trade_ui)
    : PendingOrderModifyDialog(PendingOrderModifyValues::of(order), parent, trade_ui) {}

PendingOrderModifyDialog::PendingOrderModifyDialog(const PendingOrderModifyValues& order, QWidget* parent,
                                                   const instruments::TradeUiProjection* trade_ui)
    : QDialog(parent) {
    setWindowTitle("Modify Pending Order");
    setObjectName("CommercialDialog");
    setAccessibleName("Modify pending order");
    setAccessibleDescription("Review pending-order values, apply changes, or cancel without changing the order.");
    setMinimumWidth(500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    auto* title = new QLabel("Modify Pending Order", this);
    title->setObjectName("DialogTitle");
    auto* subtitle = new QLabel("Review the proposed values before applying them to this pending order.", this);
    subtitle->setObjectName("DialogSubtitle");
    subtitle->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(subtitle);

    const PriceRules price = price_rules(trade_ui);
    const auto price_field = [&](double minimum, const std::optional<double>& value, double empty_value) {
        auto* field = new tav::ui::DecimalSpinBox(this);
        field->setDecimals(price.decimals);
        field->setRange(minimum, PRICE_MAXIMUM);
        field->setSingleStep(price.step);
        if (!price.tooltip.isEmpty()) field->setToolTip(price.tooltip);
        const auto shown = finite(value);
        field->setValue(shown && *shown != 0.0 ? *shown : empty_value);
        return field;
    };
    entry_input = price_field(price.minimum, order.entry_price, price.minimum);
    entry_input->setAccessibleName("Pending order entry price");
    // The levels take the entry's range: a cap below it would rewrite a real
    // level of an instrument priced above it as soon as the dialog is shown.
    sl_input = price_field(0.0, order.stop_loss, 0.0);
    sl_input->setAccessibleName("Pending order stop loss");
    tp_input = price_field(0.0, order.take_profit, 0.0);
    tp_input->setAccessibleName("Pending order take profit");

    const QString quantity_label =
        trade_ui != nullptr && !trade_ui->quantity_label.empty() ? QString::fromStdString(trade_ui->quantity_label)
                                                                 : QString("Lot Size");
    lot_input = new tav::ui::DecimalSpinBox(this);
    lot_input->setDecimals(trade_ui != nullptr ? trade_ui->quantity_precision : 2);
    lot_input->setRange(trade_ui != nullptr ? trade_ui->quantity_minimum : 0.01,
                        trade_ui != nullptr ? trade_ui->quantity_maximum : 1000.0);
    lot_input->setSingleStep(trade_ui != nullptr ? trade_ui->quantity_step : 0.01);
    if (trade_ui != nullptr && !trade_ui->quantity_tooltip.empty()) {
        lot_input->setToolTip(QString::fromStdString(trade_ui->quantity_tooltip));
    }
    const auto lots = finite(order.lot_size);
    lot_input->setValue(lots && *lots != 0.0 ? *lots : 0.01);
    lot_input->setAccessibleName(quantity_label);

    risk_input = new tav::ui::DecimalSpinBox(this);
    risk_input->setDecimals(2);
    risk_input->setRange(0.0, 100.0);
    risk_input->setSingleStep(0.25);
    risk_input->setSuffix("%");
    risk_input->setValue(finite(order.risk_percent).value_or(0.0));
    risk_input->setAccessibleName("Risk percent");

    auto* form = new QFormLayout();
    form->setHorizontalSpacing(18);
    form->setVerticalSpacing(9);
    form->addRow("Order Number", metric_label(order.visible_trade_id, this));
    form->addRow("Type", metric_label(order.label, this));
    form->addRow("Entry Price", entry_input);
    form->addRow("Stop Loss", sl_input);
    form->addRow("Take Profit", tp_input);
    form->addRow(quantity_label, lot_input);
    form->addRow("Risk %", risk_input);
    form->addRow("Status", metric_label(order.state, this));
    column->addLayout(form);

    buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    QPushButton* apply = buttons->button(QDialogButtonBox::Apply);
    apply->setText("Apply");
    apply->setObjectName("PrimaryDialogButton");
    apply->setAccessibleDescription("Apply pending-order changes");
    apply->style()->unpolish(apply);
    apply->style()->polish(apply);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setAccessibleDescription("Cancel without changing the pending order");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    tav::ui::set_logical_tab_order(*this, {entry_input, sl_input, tp_input, lot_input, risk_input, apply, cancel});
    new tav::ui::DialogFocusManager(*this, entry_input);
}

void PendingOrderModifyDialog::set_risk_per_lot(RiskPerLot risk_per_lot) {
    const bool first = !risk_per_lot_;
    risk_per_lot_ = std::move(risk_per_lot);
    if (first) {
        for (QDoubleSpinBox* field : {entry_input, sl_input, lot_input}) {
            connect(field, &QDoubleSpinBox::valueChanged, this, [this] { show_risk_of_quantity(); });
        }
        connect(risk_input, &QDoubleSpinBox::valueChanged, this, [this] { size_quantity_from_risk(); });
    }
    show_risk_of_quantity();
}

std::optional<double> PendingOrderModifyDialog::current_risk_per_lot() const {
    if (!risk_per_lot_) return std::nullopt;
    const std::optional<double> stop_loss =
        sl_input->value() > 0.0 ? std::optional<double>(sl_input->value()) : std::nullopt;
    const std::optional<double> per_lot = risk_per_lot_(entry_input->value(), stop_loss);
    return per_lot && std::isfinite(*per_lot) && *per_lot >= 0.0 ? per_lot : std::nullopt;
}

void PendingOrderModifyDialog::show_risk_of_quantity() {
    const std::optional<double> per_lot = current_risk_per_lot();
    if (!per_lot) return;
    const QSignalBlocker quiet(risk_input);
    risk_input->setValue(*per_lot * lot_input->value());
}

void PendingOrderModifyDialog::size_quantity_from_risk() {
    const std::optional<double> per_lot = current_risk_per_lot();
    if (!per_lot || *per_lot <= 0.0) return;
    const double step = lot_input->singleStep() > 0.0 ? lot_input->singleStep() : 0.01;
    const QSignalBlocker quiet(lot_input);
    // Whole steps, so the field does not round the quantity a second time.
    lot_input->setValue(std::round(risk_input->value() / *per_lot / step) * step);
}

core::Json PendingOrderModifyDialog::payload() const {
    const auto level = [](const QDoubleSpinBox* field) {
        return field->value() > 0.0 ? core::Json(field->value()) : core::Json(nullptr);
    };
    core::Json out = core::Json::object();
    out["entry_price"] = entry_input->value();
    out["stop_loss"] = level(sl_input);
    out["take_profit"] = level(tp_input);
    out["lot_size"] = lot_input->value();
    out["risk_percent"] = risk_input->value();
    return out;
}

}  // namespace tav::journal
