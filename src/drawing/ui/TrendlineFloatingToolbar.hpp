// drawing/ui/TrendlineFloatingToolbar.hpp
//
// The floating toolbars of the trend-line and risk/reward services: a small
// frame over the top centre of the chart with stroke editors and the lock,
// hide, duplicate, delete and properties buttons. A toolbar never touches a
// drawing itself: edits go to `apply_values` as one-key maps and buttons to
// `action` by name; `bind` shows a drawing's values without applying any.
//
// The trend-line toolbar offers only what a trend line accepts: the width
// box holds the presets inside the width descriptor's range and the style
// box the descriptor's styles.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QFrame>

#include "drawing/DrawingObject.hpp"
#include "drawing/PropertyValue.hpp"

class QToolButton;
class QHBoxLayout;

namespace tav::drawing {

class PropertyColorButton;
class WidthPresetComboBox;
class LineStyleComboBox;
class OpacityControl;

using ToolbarApplyValues = std::function<void(const PropertyValues&)>;
using ToolbarAction = std::function<void(const std::string&)>;

//! The five action buttons in order: symbol, action name, tooltip.
struct ToolbarButtonEntry {
    QString symbol;
    std::string name;
    QString tooltip;
};
[[nodiscard]] const std::vector<ToolbarButtonEntry>& floating_toolbar_actions();

//! Adds the five action buttons to `layout`; each calls `action` with its name.
std::vector<QToolButton*> add_floating_toolbar_actions(QWidget* owner, QHBoxLayout* layout,
                                                       const ToolbarAction& action);

//! What both toolbars share: the frame's row, the action buttons at its end
//! and the one-key edits.
class FloatingToolbar : public QFrame {
public:
    std::vector<QToolButton*> action_buttons;

protected:
    //! The frame named `object_name` (when given) with `style_sheet` and an empty row.
    FloatingToolbar(ToolbarApplyValues apply_values, ToolbarAction action, const QString& object_name,
                    const QString& style_sheet, QWidget* parent);

    //! The row the editors go into.
    [[nodiscard]] QHBoxLayout* row() const noexcept { return row_; }
    //! Adds the action buttons after the editors.
    void add_actions();
    //! Hands `apply_values` a map of one key; a failure is logged, not raised.
    void send(const char* key, PropertyValue value);

private:
    ToolbarApplyValues apply_values_;
    ToolbarAction action_;
    QHBoxLayout* row_ = nullptr;
};

class TrendlineFloatingToolbar : public FloatingToolbar {
    Q_OBJECT
public:
    TrendlineFloatingToolbar(ToolbarApplyValues apply_values, ToolbarAction action, QWidget* parent = nullptr);

    //! Shows the drawing's line colour, width, style and opacity; applies nothing.
    void bind(const DrawingObjectPtr& item);

    PropertyColorButton* color = nullptr;
    WidthPresetComboBox* width_combo = nullptr;
    LineStyleComboBox* style_combo = nullptr;
    OpacityControl* opacity = nullptr;
};

}  // namespace tav::drawing
