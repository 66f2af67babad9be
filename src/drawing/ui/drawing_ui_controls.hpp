// drawing/ui/drawing_ui_controls.hpp
//
// The small editors, painted icons and the shared style sheet used wherever
// a drawing's look is edited: the properties bar, the floating toolbars, the
// properties dialog and the floating inspector's drag handle. Colours are
// edited as #RRGGBB text, widths as numbers chosen from presets, line styles
// as style ids ("solid", "dash", "dot", "dash_dot") and opacity as a number
// from 0 to 1. Icons are painted at run time; no image files are used.
//
// The controls hold only their current value and never touch a drawing:
// owners connect to their signals after construction, so the values set while
// constructing never reach a drawing.
//
// Colour text that reaches a style sheet always passes `style_sheet_color`:
// only a strict "#" and six hexadecimal digits is spliced into a sheet, so a
// colour read from a file or template cannot inject style rules.
#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QSlider;

namespace tav::drawing {

//! The widths the width boxes offer (no 7 or 9).
inline const std::vector<double> WIDTH_PRESETS = {1, 2, 3, 4, 5, 6, 8, 10};
//! Every line style the drawing renderer knows.
inline const QStringList ALL_LINE_STYLES = {"solid", "dash", "dot", "dash_dot"};
inline constexpr const char* DEFAULT_ICON_COLOR = "#D9E2EF";

//! The style sheet of the properties bar and the properties dialog.
extern const QString PROFESSIONAL_DRAWING_STYLE;

//! True for exactly "#" followed by six hexadecimal digits.
[[nodiscard]] bool is_strict_hex_color(const QString& text);
//! `text` when it is a strict #RRGGBB colour, otherwise `fallback` (which
//! must itself be one); the only way colour text enters a style sheet.
[[nodiscard]] QString style_sheet_color(const QString& text, const QString& fallback);
//! Qt's name of the parsed colour in upper case, alpha dropped; "#000000"
//! for text Qt cannot parse.
[[nodiscard]] QString normalized_color_text(const QString& text);

//! The presets inside [minimum, maximum] (either bound may be missing); all
//! presets when none lies inside, so a box is never empty.
[[nodiscard]] std::vector<double> width_presets_within(std::optional<double> minimum,
                                                       std::optional<double> maximum);
//! The styles of `choices` that the renderer knows, in the choices' order;
//! every known style when `choices` is empty.
[[nodiscard]] QStringList line_styles_within(const QStringList& choices);

//! A transparent pixmap for the painted icons, 34 x 18 px unless told otherwise.
[[nodiscard]] QPixmap _pixmap(int width = 34, int height = 18);
//! A 34 x 18 px sample of the line style ("dash", "dot", "dash_dot"/"dashdot", else solid).
[[nodiscard]] QIcon line_style_icon(const QString& style, const QString& colour = DEFAULT_ICON_COLOR);
//! An 18 x 18 px action glyph: "lock", "duplicate", "delete", "drag"; any other name three dots.
[[nodiscard]] QIcon action_icon(const QString& name, const QString& colour = DEFAULT_ICON_COLOR);
//! A 30 x 28 px tool button "drawingAction" with `action_icon(name)` and the
//! tooltip as its accessible name too.
[[nodiscard]] QToolButton* action_button(const QString& name, const QString& tooltip, QWidget* parent = nullptr);

//! A colour swatch that opens a colour picker and reports every colour the
//! user moves to, so owners can apply it live.
class PropertyColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit PropertyColorButton(const QString& colour, QWidget* parent = nullptr);

    [[nodiscard]] QString color() const { return color_; }
    //! Normalises; emits `colorChanged` only when the colour changed.
    void set_color(const QString& colour);
    //! Runs the picker modally: live colour changes are set at once; a picker
    //! that ends other than by acceptance sets the starting colour again.
    void open_picker();
    //! The border colour of the swatch for `colour`: white on dark colours.
    [[nodiscard]] static QString border_color_for(const QString& colour);

signals:
    void colorChanged(const QString& colour);

private:
    void restyle();

    QString color_;
};

//! A box of width presets that keeps the exact value it was given (1.5, say)
//! until the user picks an entry.
class WidthPresetComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit WidthPresetComboBox(double value = 1.0, QWidget* parent = nullptr,
                                 std::vector<double> presets = WIDTH_PRESETS);

    //! Keeps `value` exactly and selects, without signalling, the nearest preset
    //! (the smaller of two equally near ones).
    void set_value(double value);
    [[nodiscard]] double value() const noexcept { return value_; }
    [[nodiscard]] const std::vector<double>& presets() const noexcept { return presets_; }

signals:
    void valueChanged(double value);

private:
    std::vector<double> presets_;
    double value_ = 1.0;
};

//! A box of line-style samples; each entry carries its style id as data.
class LineStyleComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LineStyleComboBox(const QStringList& styles, const QString& value = "solid", QWidget* parent = nullptr);

    //! The selected entry's style id; empty when nothing is selected.
    [[nodiscard]] QString current_style() const;
    //! Selects the entry with that id; an unknown id leaves the selection unchanged.
    void set_current_style(const QString& style);
    [[nodiscard]] QStringList styles() const;

signals:
    void styleChanged(const QString& style);
};

//! A 0 to 100 slider with a percent label; the value is position / 100.
class OpacityControl : public QWidget {
    Q_OBJECT
public:
    explicit OpacityControl(double value = 1.0, QWidget* parent = nullptr);

    [[nodiscard]] double value() const;
    //! Limited to 0..1, times 100, rounded half to even.
    void set_value(double value);
    [[nodiscard]] QSlider* slider() const noexcept { return slider_; }
    [[nodiscard]] QLabel* label() const noexcept { return label_; }

signals:
    void valueChanged(double value);

private:
    QSlider* slider_ = nullptr;
    QLabel* label_ = nullptr;
};

}  // namespace tav::drawing
