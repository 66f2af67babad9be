// ui/DecimalSpinBox.hpp
//
// A decimal spin box for prices, sizes and percentages: "." and "," are both
// read as the decimal separator and neither ever as a thousands separator, so
// "2,5" is two and a half, never twenty-five. Whatever the user types is
// rewritten with the locale's decimal point at once, so the field shows the
// number it holds; a second separator makes the text invalid.
#pragma once

#include <QDoubleSpinBox>

namespace tav::ui {

class DecimalSpinBox : public QDoubleSpinBox {
public:
    explicit DecimalSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& position) const override;
    [[nodiscard]] double valueFromText(const QString& text) const override;
    void fixup(QString& text) const override;

private:
    //! `text` with every "." and "," turned into the locale's decimal point.
    [[nodiscard]] QString with_decimal_point(const QString& text) const;
};

}  // namespace tav::ui
