// trading_ui/PartialCloseDialog.hpp
//
// The partial-close dialog: how much of an open position to close. Built on a
// position's action view (remaining quantity, step, minimum, precision and
// unit) or, without one, on a plain lot volume. The input is validated on
// every change and "Close Position" is enabled only for an acceptable
// quantity; the check is repeated when it is pressed.
//
// GUI thread only; every slot is an exception boundary.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "trading/orders/PositionActionProjection.hpp"

class QAbstractSpinBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tav::trading_ui {

inline constexpr double LOT_STEP = 0.01;

struct PartialCloseValidation {
    bool accepted = false;
    std::string message;

    bool operator==(const PartialCloseValidation&) const = default;
};

//! The plain lot rule, exact decimals, first failing rule wins: "Enter a close
//! volume.", "Close volume must be a number.", "Close volume must be greater
//! than zero.", "Close volume cannot exceed current volume.", "Remaining
//! volume must be at least {minimum} lots.".
[[nodiscard]] PartialCloseValidation validate_partial_close_volume(std::string_view text, double current_volume,
                                                                   double minimum_lot_size = LOT_STEP);

//! What the dialog is built from when there is no position view.
struct PartialCloseVolumeInputs {
    std::string trade_type;
    double current_volume = 0.0;
    double entry_price = 0.0;
    double current_pnl = 0.0;
};

class PartialCloseDialog final : public QDialog {
    Q_OBJECT

public:
    PartialCloseDialog(const trading::PositionActionProjection& position, std::optional<double> last_close_volume,
                       QWidget* parent = nullptr);
    PartialCloseDialog(const PartialCloseVolumeInputs& inputs, std::optional<double> last_close_volume,
                       QWidget* parent = nullptr, double minimum_lot_size = LOT_STEP);

    //! The exact decimal of the input's text; throws core::ValueError for text that is no number.
    [[nodiscard]] core::Decimal close_quantity() const;
    [[nodiscard]] double close_volume() const { return close_quantity().to_double(); }
    [[nodiscard]] PartialCloseValidation validation_result() const;
    //! The input's text as shown.
    [[nodiscard]] std::string input_text() const;

    [[nodiscard]] QAbstractSpinBox* quantity_input() const noexcept { return input_; }
    [[nodiscard]] QPushButton* close_position_button() const noexcept { return close_button_; }
    [[nodiscard]] QLabel* validation_label() const noexcept { return validation_label_; }
    [[nodiscard]] QLabel* remaining_after_label() const noexcept { return remaining_after_; }

private:
    void build(std::optional<double> last_close_volume);
    void refresh_validation();
    void attempt_accept();
    [[nodiscard]] std::string format_quantity(const core::Decimal& value) const;

    std::optional<trading::PositionActionProjection> position_;
    PartialCloseVolumeInputs inputs_;
    core::Decimal current_;
    core::Decimal minimum_;
    core::Decimal step_;
    int precision_ = 2;
    std::string label_ = "Lots";
    bool whole_units_ = false;

    QAbstractSpinBox* input_ = nullptr;
    QSpinBox* integer_input_ = nullptr;
    QDoubleSpinBox* decimal_input_ = nullptr;
    QLabel* remaining_after_ = nullptr;
    QLabel* validation_label_ = nullptr;
    QPushButton* close_button_ = nullptr;
};

}  // namespace tav::trading_ui
