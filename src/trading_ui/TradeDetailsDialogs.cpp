// trading_ui/TradeDetailsDialogs.cpp
#include "trading_ui/TradeDetailsDialogs.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "trading_ui/TradingWorkspace.hpp"  // UNASSIGNED_ORDER_NUMBER

namespace tav::trading_ui {

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

std::string price_text(const PriceFormatter& format, std::optional<double> price) {
    if (format) return format(price);
    return price ? core::shortest_repr(*price) : std::string();
}

std::string money_text(const MoneyFormatter& format, double value) {
    return format ? format(value) : core::shortest_repr(value);
}

std::string time_text(const std::optional<core::UtcTime>& time) {
    return time ? core::format_iso_utc(*time) : std::string();
}

std::string number_text(const std::string& number) {
    return number.empty() ? std::string(UNASSIGNED_ORDER_NUMBER) : number;
}

void build_form(QDialog& dialog, const char* title, const Rows& rows) {
    dialog.setWindowTitle(title);
    dialog.setModal(true);
    dialog.setMinimumWidth(460);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 18, 18, 18);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    for (const auto& [label, value] : rows) {
        const std::string text = value.empty() ? std::string(trading::NOT_RECORDED) : value;
        auto* shown = new QLabel(QString::fromStdString(text), &dialog);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setWordWrap(true);
        shown->setObjectName(QString::fromStdString(label));
        form->addRow(QString::fromStdString(label), shown);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Close)->setFocus();
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
}

QString find_value(const QDialog& dialog, const QString& label) {
    for (auto* shown : dialog.findChildren<QLabel*>(label)) return shown->text();
    return {};
}

}  // namespace

PositionDetailsDialog::PositionDetailsDialog(const trading::PositionActionProjection& p, PriceFormatter format_price,
                                             MoneyFormatter format_money, QWidget* parent)
    : QDialog(parent) {
    const Rows rows{
        {"Symbol", p.symbol},
        {"Market", p.market},
        {"Exchange", p.exchange},
        {"Product", p.product_type},
        {"Side", p.side},
        {"Original Quantity", p.format_quantity(p.original_quantity)},
        {"Remaining Quantity", p.format_quantity(p.remaining_quantity)},
        {"Closed Quantity", p.format_quantity(p.closed_quantity)},
        {"Quantity Unit", p.quantity_label},
        {"Entry Price", price_text(format_price, p.entry_price)},
        {"Current Price", price_text(format_price, p.current_price)},
        {"Stop Loss", price_text(format_price, p.stop_loss)},
        {"Take Profit", price_text(format_price, p.take_profit)},
        {"Unrealized P/L", money_text(format_money, p.unrealized_pl)},
        {"Realized P/L", money_text(format_money, p.realized_pl)},
        {"Margin Used", money_text(format_money, p.margin_used)},
        {"Charges Accrued", money_text(format_money, p.charges_accrued)},
        {"Open Time", time_text(p.open_time)},
        {"Order Number", number_text(p.order_number)},
        {"Account Currency", p.account_currency},
    };
    build_form(*this, "Position Details", rows);
}

QString PositionDetailsDialog::value_of(const QString& label) const { return find_value(*this, label); }

PendingOrderDetailsDialog::PendingOrderDetailsDialog(const trading::PendingOrderActionProjection& o,
                                                     PriceFormatter format_price, QWidget* parent)
    : QDialog(parent) {
    const Rows rows{
        {"Symbol", o.symbol},
        {"Exchange", o.exchange},
        {"Market", o.market},
        {"Product", o.product_type},
        {"Order Type", o.order_type},
        {"Side", o.side},
        {"Quantity", o.format_quantity() + " " + o.quantity_label},
        {"Entry Price", price_text(format_price, o.entry_price)},
        {"Stop Loss", price_text(format_price, o.stop_loss)},
        {"Take Profit", price_text(format_price, o.take_profit)},
        {"Creation Time", time_text(o.creation_time)},
        {"Expiry", time_text(o.expiry)},
        {"Order Number", number_text(o.order_number)},
        {"Account Currency", o.account_currency},
    };
    build_form(*this, "Pending Order Details", rows);
}

QString PendingOrderDetailsDialog::value_of(const QString& label) const { return find_value(*this, label); }

}  // namespace tav::trading_ui
