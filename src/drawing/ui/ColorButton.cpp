// drawing/ui/ColorButton.cpp
#include "drawing/ui/ColorButton.hpp"

#include <QColorDialog>

#include "drawing/ui/drawing_ui_controls.hpp"

namespace tav::drawing {

ColorButton::ColorButton(const QString& colour, QWidget* parent) : QPushButton(parent), color_(colour) {
    color_dialog = [](const QColor& initial, QWidget* owner) {
        return QColorDialog::getColor(initial, owner, QStringLiteral("Choose color"));
    };
    connect(this, &QPushButton::clicked, this, [this] { choose_color(); });
    restyle();
}

void ColorButton::set_color(const QString& colour) {
    const QString upper = colour.toUpper();
    if (upper == color_) {
        return;
    }
    color_ = upper;
    restyle();
    emit colorChanged(color_);
}

void ColorButton::choose_color() {
    if (!color_dialog) {
        return;
    }
    const QColor chosen = color_dialog(QColor(color_), this);
    if (chosen.isValid()) {
        set_color(chosen.name());
    }
}

void ColorButton::restyle() {
    setText(color_);
    const QString safe = style_sheet_color(color_, QString::fromLatin1(COLOR_BUTTON_FALLBACK));
    setStyleSheet(QStringLiteral("background:%1;color:white;padding:4px;").arg(safe));
}

}  // namespace tav::drawing
