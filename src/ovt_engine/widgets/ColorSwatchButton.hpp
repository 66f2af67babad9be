// ovt_engine/widgets/ColorSwatchButton.hpp
//
// A push button that shows and holds one colour as "#RRGGBB" text.
#pragma once

#include <QPushButton>
#include <QString>

namespace tav::ovt_engine {

class ColorSwatchButton : public QPushButton {
    Q_OBJECT

public:
    explicit ColorSwatchButton(const QString& color, QWidget* parent = nullptr);

    //! Upper-case "#RRGGBB".
    [[nodiscard]] const QString& color() const noexcept { return color_; }
    //! Any text Qt reads as a colour; anything else shows as "#000000".
    void set_color(const QString& color);

private:
    QString color_;
};

}  // namespace tav::ovt_engine
