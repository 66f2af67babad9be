// journal/ui/PendingOrderModifyDialog.hpp
//
// The modal dialog that edits a pending order's entry, levels, quantity and
// risk. Its owner connects the Apply button (which does not close the dialog
// by itself) and reads `payload()`; the trading workspace also presets the
// fields to confirm an order dragged on the chart. The stop-loss and
// take-profit fields take any level the entry field takes, so showing a
// dialog never changes a real level. Given what one lot risks, the quantity
// and the risk percent follow each other: a new quantity, entry or stop loss
// shows its risk, and a new risk percent sizes the quantity.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "core/Json.hpp"

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

namespace tav::instruments {
struct TradeUiProjection;
}
namespace tav::trading {
struct PendingOrder;
}

namespace tav::journal {

//! What the dialog reads of an order; every value may be missing.
struct PendingOrderModifyValues {
    std::optional<std::string> visible_trade_id;
    std::optional<std::string> label;
    std::optional<std::string> state;
    std::optional<double> entry_price;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    std::optional<double> lot_size;
    std::optional<double> risk_percent;

    [[nodiscard]] static PendingOrderModifyValues of(const trading::PendingOrder& order);
};

class PendingOrderModifyDialog : public QDialog {
    Q_OBJECT
public:
    //! The highest price any price field takes.
    static constexpr double PRICE_MAXIMUM = 1'000'000'000.0;

    explicit PendingOrderModifyDialog(const PendingOrderModifyValues& order, QWidget* parent = nullptr,
                                      const instruments::TradeUiProjection* trade_ui = nullptr);
    PendingOrderModifyDialog(const trading::PendingOrder& order, QWidget* parent = nullptr,
                             const instruments::TradeUiProjection* trade_ui = nullptr);

    //! {"entry_price", "stop_loss" (null at 0 or less), "take_profit" (likewise), "lot_size", "risk_percent"}.
    [[nodiscard]] core::Json payload() const;

    //! The percent of the balance one lot risks at an entry and stop loss (the
    //! stop loss absent when the field is 0); nothing when it cannot be told.
    using RiskPerLot = std::function<std::optional<double>(double entry, std::optional<double> stop_loss)>;
    //! Ties quantity and risk percent together and shows the risk of the
    //! quantity now in the field.
    void set_risk_per_lot(RiskPerLot risk_per_lot);

    QDoubleSpinBox* entry_input = nullptr;
    QDoubleSpinBox* sl_input = nullptr;
    QDoubleSpinBox* tp_input = nullptr;
    QDoubleSpinBox* lot_input = nullptr;
    QDoubleSpinBox* risk_input = nullptr;
    QDialogButtonBox* buttons = nullptr;

private:
    [[nodiscard]] std::optional<double> current_risk_per_lot() const;
    void show_risk_of_quantity();
    void size_quantity_from_risk();

    RiskPerLot risk_per_lot_;
};

}  // namespace tav::journal
