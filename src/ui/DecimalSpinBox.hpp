// ui/DecimalSpinBox.hpp
//
// A decimal spin box for money, sizes, prices and percentages. It shows its
// amount one way, whatever the system's locale: "." as the decimal point and
// no thousands separators, as the program's other amounts. What the user
// types reads the one way of core::read_typed_amount: a comma followed by
// exactly three digits separates thousands ("10,000", "1,234.50"), any other
// comma is the decimal point ("2,5", "0,25"). An amount the field cannot hold
// is never taken for another: "1,500" in a field up to 100 is not accepted,
// and leaving the field puts back the amount it held before the edit, saying
// why in the status bar of the main window the field sits in.
#pragma once

#include <QDoubleSpinBox>
#include <optional>

#include "core/NumberText.hpp"

namespace tav::ui {

class DecimalSpinBox : public QDoubleSpinBox {
public:
    explicit DecimalSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& position) const override;
    [[nodiscard]] double valueFromText(const QString& text) const override;
    void fixup(QString& text) const override;

private:
    //! Says why a typed amount was not taken, in the status bar of the main window above the field.
    void announce_refusal(const QString& message) const;

    //! `text` with its number written plainly ("1,234.5" -> "1234.5"), prefix
    //! and suffix kept, and the reading it came from (none when no typing can
    //! make an amount of it).
    [[nodiscard]] QString plain_text(const QString& text,
                                     std::optional<core::TypedAmount>* reading = nullptr) const;

    //! The amount the field held when the edit under way began (at its first keystroke).
    std::optional<double> held_before_edit_;
};

}  // namespace tav::ui
