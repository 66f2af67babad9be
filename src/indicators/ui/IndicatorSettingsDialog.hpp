// indicators/ui/IndicatorSettingsDialog.hpp
//
// The modal dialog that edits one indicator type's parameters and styles,
// seeded from a settings map. It changes nothing itself: the caller reads
// `values()` after Save, for a new indicator or to merge into an edited one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QDialog>
#include <QString>

#include "core/Json.hpp"

class QAbstractSpinBox;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace tav::indicators {

//! "background:{color}; color:{foreground}; border:1px solid #444;" with a dark
//! foreground on light colours (lightness above 145) and white otherwise.
[[nodiscard]] QString color_preview_style(const QString& color_text);

struct ComponentStyleSpec {
    const char* key;
    const char* label;
};
//! The component rows of a type, in order (empty for a type without any).
[[nodiscard]] std::vector<ComponentStyleSpec> component_style_specs(const std::string& type_id);

class IndicatorSettingsDialog : public QDialog {
    Q_OBJECT
public:
    //! Opens the colour chooser; an invalid colour means cancelled.
    using ColorPicker = std::function<QColor(const QColor& initial, QWidget* parent)>;

    IndicatorSettingsDialog(std::string type_id, const std::optional<core::Json>& settings, QWidget* parent = nullptr);

    //! The edited settings map.
    [[nodiscard]] core::Json values() const;

    void choose_color();
    void choose_component_color(QPushButton* button);
    void set_color_picker(ColorPicker picker) { color_picker_ = std::move(picker); }

    struct ParameterControl {
        std::string key;
        QAbstractSpinBox* control = nullptr;
        bool real = false;
    };
    struct ComponentControl {
        std::string component;
        std::string color_key;
        QPushButton* color_button = nullptr;
        QComboBox* width = nullptr;
        QComboBox* style = nullptr;
    };

    [[nodiscard]] const std::string& type_id() const noexcept { return type_id_; }
    [[nodiscard]] const QString& selected_color() const noexcept { return selected_color_; }
    [[nodiscard]] const std::vector<ParameterControl>& parameter_controls() const noexcept { return parameters_; }
    [[nodiscard]] const std::vector<ComponentControl>& component_controls() const noexcept { return components_; }
    [[nodiscard]] QComboBox* smoothing_combo() const noexcept { return smoothing_; }
    [[nodiscard]] QComboBox* price_source_combo() const noexcept { return price_source_; }
    [[nodiscard]] QPushButton* color_button() const noexcept { return color_button_; }
    [[nodiscard]] QComboBox* width_combo() const noexcept { return width_; }
    [[nodiscard]] QButtonGroup* style_group() const noexcept { return style_group_; }
    [[nodiscard]] QSpinBox* fill_opacity() const noexcept { return fill_opacity_; }

private:
    [[nodiscard]] QColor pick(const QColor& initial);

    std::string type_id_;
    core::Json settings_;
    QString selected_color_;
    std::vector<ParameterControl> parameters_;
    QComboBox* smoothing_ = nullptr;
    QComboBox* price_source_ = nullptr;
    QPushButton* color_button_ = nullptr;
    QComboBox* width_ = nullptr;
    QButtonGroup* style_group_ = nullptr;
    std::vector<ComponentControl> components_;
    QSpinBox* fill_opacity_ = nullptr;
    ColorPicker color_picker_;
};

}  // namespace tav::indicators
