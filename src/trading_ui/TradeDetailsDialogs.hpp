// trading_ui/TradeDetailsDialogs.hpp
//
// The two read-only details dialogs of the terminal: "Position Details" for
// an open position and "Pending Order Details" for a pending order. Values
// that are absent or empty read "Not recorded"; values are selectable and
// wrap; one Close button has the focus. The formatters come from the caller;
// without them values are plain text.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "trading/history/UniversalHistoryProjection.hpp"  // NOT_RECORDED
#include "trading/orders/PendingOrderActionProjection.hpp"
#include "trading/orders/PositionActionProjection.hpp"

namespace tav::trading_ui {

using PriceFormatter = std::function<std::string(std::optional<double>)>;
using MoneyFormatter = std::function<std::string(double)>;

class PositionDetailsDialog final : public QDialog {
public:
    PositionDetailsDialog(const trading::PositionActionProjection& position, PriceFormatter format_price = {},
                          MoneyFormatter format_money = {}, QWidget* parent = nullptr);
    //! The shown value of a row label; empty for an unknown label.
    [[nodiscard]] QString value_of(const QString& label) const;
};

class PendingOrderDetailsDialog final : public QDialog {
public:
    PendingOrderDetailsDialog(const trading::PendingOrderActionProjection& order, PriceFormatter format_price = {},
                              QWidget* parent = nullptr);
    [[nodiscard]] QString value_of(const QString& label) const;
};

}  // namespace tav::trading_ui
