// drawing/ui/ColorButton.hpp
//
// The risk/reward toolbar's colour button: a push button that shows its
// colour text as its label on a background of that colour. The text it is
// built with is kept as given; `set_color` stores upper case. Only a strict
// #RRGGBB text reaches the style sheet (anything else is shown on the
// neutral fallback), so a colour read from a file cannot add style rules.
#pragma once

#include <functional>

#include <QColor>
#include <QPushButton>
#include <QString>

namespace tav::drawing {

inline constexpr const char* COLOR_BUTTON_FALLBACK = "#808080";

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    //! Asks for a colour starting at the given one; an invalid colour means cancelled.
    using ColorDialog = std::function<QColor(const QColor& initial, QWidget* parent)>;

    explicit ColorButton(const QString& colour, QWidget* parent = nullptr);

    [[nodiscard]] QString color() const { return color_; }
    //! Upper-cases; when different from the stored colour stores it, restyles
    //! and emits `colorChanged`.
    void set_color(const QString& colour);
    //! The click: the colour dialog "Choose color"; a valid choice is set.
    void choose_color();

    //! The dialog used by a click (default: Qt's colour dialog).
    ColorDialog color_dialog;

signals:
    void colorChanged(const QString& colour);

private:
    void restyle();

    QString color_;
};

}  // namespace tav::drawing
