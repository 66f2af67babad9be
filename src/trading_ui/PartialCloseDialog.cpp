// trading_ui/PartialCloseDialog.cpp
#include "trading_ui/PartialCloseDialog.hpp"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "trading/orders/position_actions.hpp"
#include "ui/DecimalSpinBox.hpp"
#include "ui/qt_text.hpp"

namespace tav::trading_ui {

namespace {

using tav::ui::qs;

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

PartialCloseValidation validate_partial_close_volume(std::string_view text, double current_volume,
                                                     double minimum_lot_size) {
    const std::string value_text = trimmed(text);
    if (value_text.empty()) return {false, "Enter a close volume."};
    const auto value = core::Decimal::try_parse(value_text);
    if (!value) return {false, "Close volume must be a number."};
    if (value->sign() <= 0) return {false, "Close volume must be greater than zero."};
    const core::Decimal current = core::Decimal::from_double(current_volume);
    const core::Decimal minimum = core::Decimal::from_double(minimum_lot_size);
    if (*value > current) return {false, "Close volume cannot exceed current volume."};
    const core::Decimal remaining = current - *value;
    if (remaining.sign() > 0 && remaining < minimum) {
        return {false, "Remaining volume must be at least " + minimum.to_string() + " lots."};
    }
    return {true, {}};
}

PartialCloseDialog::PartialCloseDialog(const trading::PositionActionProjection& position,
                                       std::optional<double> last_close_volume, QWidget* parent)
    : QDialog(parent), position_(position) {
    current_ = position.remaining_quantity;
    minimum_ = position.quantity_minimum;
    step_ = position.quantity_step;
    precision_ = position.quantity_precision;
    label_ = position.quantity_label;
    whole_units_ = !position.supports_fraction;
    build(last_close_volume);
}

PartialCloseDialog::PartialCloseDialog(const PartialCloseVolumeInputs& inputs, std::optional<double> last_close_volume,
                                       QWidget* parent, double minimum_lot_size)
    : QDialog(parent), inputs_(inputs) {
    current_ = core::Decimal::from_double(inputs.current_volume);
    minimum_ = core::Decimal::from_double(minimum_lot_size);
    step_ = core::Decimal::from_double(0.01);
    build(last_close_volume);
}

std::string PartialCloseDialog::format_quantity(const core::Decimal& value) const {
    try {
        return value.quantize(-precision_, core::Rounding::HALF_UP).to_string();
    } catch (const std::exception&) {
        return value.to_string();
    }
}

void PartialCloseDialog::build(std::optional<double> last_close_volume) {
    setWindowTitle("Partial Close");
    setModal(true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(9);
    layout->addLayout(form);

    const auto row = [form](const std::string& label, const std::string& value) {
        form->addRow(qs(label), new QLabel(qs(value)));
    };
    if (position_) {
        // The trader knows a position by its order number; the internal id is never shown.
        row("Order Number", position_->order_number.empty() ? std::string("Unassigned") : position_->order_number);
        row("Symbol", position_->symbol);
        row("Side", position_->side);
    } else {
        row("Trade Type", inputs_.trade_type);
        row("Entry Price", core::shortest_repr(inputs_.entry_price));
        row("Current Profit/Loss", core::format_grouped(inputs_.current_pnl, 2));
    }
    row("Remaining " + label_, format_quantity(current_));
    row("Quantity Step", format_quantity(step_));
    row("Minimum Close", format_quantity(minimum_));

    // The first value: the last close, else the minimum; out of range: the smaller of remaining and minimum.
    core::Decimal initial = last_close_volume ? core::Decimal::from_double(*last_close_volume) : minimum_;
    if (initial.sign() <= 0 || initial > current_) initial = std::min(current_, minimum_);

    if (whole_units_) {
        integer_input_ = new QSpinBox(this);
        const auto whole = static_cast<int>(std::min<std::int64_t>(current_.to_int64_truncated(), 1'000'000'000));
        integer_input_->setRange(0, whole);
        integer_input_->setSingleStep(std::max<int>(1, static_cast<int>(step_.to_int64_truncated())));
        integer_input_->setValue(static_cast<int>(initial.to_int64_truncated()));
        input_ = integer_input_;
        connect(integer_input_, &QSpinBox::textChanged, this, [this] { refresh_validation(); });
    } else {
        decimal_input_ = new tav::ui::DecimalSpinBox(this);
        decimal_input_->setDecimals(precision_);
        decimal_input_->setRange(0.0, current_.to_double());
        decimal_input_->setSingleStep(step_.to_double());
        decimal_input_->setValue(initial.to_double());
        input_ = decimal_input_;
        connect(decimal_input_, &QDoubleSpinBox::textChanged, this, [this] { refresh_validation(); });
    }
    input_->setAccessibleName(qs("Close " + label_));
    form->addRow(qs("Close " + label_), input_);
    remaining_after_ = new QLabel(this);
    form->addRow("Remaining After", remaining_after_);

    validation_label_ = new QLabel(this);
    validation_label_->setStyleSheet("color: #EF5350;");
    validation_label_->setWordWrap(true);
    layout->addWidget(validation_label_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    close_button_ = buttons->button(QDialogButtonBox::Ok);
    close_button_->setText("Close Position");
    layout->addWidget(buttons);
    connect(close_button_, &QPushButton::clicked, this, [this] { attempt_accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    refresh_validation();
    input_->setFocus();
    input_->selectAll();
}

std::string PartialCloseDialog::input_text() const {
    if (integer_input_) return integer_input_->cleanText().toStdString();
    return decimal_input_->cleanText().toStdString();
}

core::Decimal PartialCloseDialog::close_quantity() const { return core::Decimal(trimmed(input_text())); }

PartialCloseValidation PartialCloseDialog::validation_result() const {
    const std::string text = input_text();
    if (position_) {
        const auto result = trading::validate_position_close_quantity(text, *position_);
        return {result.accepted, result.reason};
    }
    return validate_partial_close_volume(text, current_.to_double(), minimum_.to_double());
}

void PartialCloseDialog::refresh_validation() {
    try {
        const auto value = core::Decimal::try_parse(trimmed(input_text())).value_or(core::Decimal());
        core::Decimal after = current_ - value;
        if (after.sign() < 0) after = core::Decimal();
        remaining_after_->setText(qs(format_quantity(after)));
        const auto result = validation_result();
        validation_label_->setText(result.accepted ? QString() : qs(result.message));
        close_button_->setEnabled(result.accepted);
    } catch (const std::exception& error) {
        core::get_logger("trading_ui.partial_close")->error("Partial close validation failed: {}", error.what());
        close_button_->setEnabled(false);
    }
}

void PartialCloseDialog::attempt_accept() {
    try {
        const auto result = validation_result();
        if (result.accepted) {
            accept();
            return;
        }
        validation_label_->setText(qs(result.message));
    } catch (const std::exception& error) {
        core::get_logger("trading_ui.partial_close")->error("Partial close failed: {}", error.what());
    }
    input_->setFocus();
    input_->selectAll();
}

}  // namespace tav::trading_ui
