// ovt_engine/widgets/ColorSwatchButton.cpp
#include "ovt_engine/widgets/ColorSwatchButton.hpp"

#include <QColor>

namespace tav::ovt_engine {

ColorSwatchButton::ColorSwatchButton(const QString& color, QWidget* parent) : QPushButton(parent) {
    setMinimumSize(148, 34);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Color selector"));
    set_color(color);
}

void ColorSwatchButton::set_color(const QString& color) {
    const QColor parsed(color);
    color_ = parsed.isValid() ? parsed.name(QColor::HexRgb).toUpper() : QStringLiteral("#000000");
    setText(color_);
    // Dark text on light swatches keeps the hex name readable on every colour.
    const QColor shown(color_);
    const QString text_color = shown.lightnessF() > 0.62 ? QStringLiteral("#111827") : QStringLiteral("#FFFFFF");
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #64748B; "
                                 "border-radius: 4px; padding: 6px 12px; font-weight: 600; }"
                                 "QPushButton:hover { border-color: #93C5FD; }"
                                 "QPushButton:focus { border: 2px solid #3B82F6; }")
                      .arg(color_, text_color));
}

}  // namespace tav::ovt_engine
