// drawing/ui/RRFloatingToolbar.hpp
//
// The risk/reward drawing's floating toolbar: target and stop colour buttons,
// plain width and style boxes, an opacity spin box in percent and the five
// action buttons. A click on a colour button runs its colour dialog and then
// applies the colour the button holds, whether or not the user changed it.
#pragma once

#include <vector>

#include <QFrame>

#include "drawing/DrawingObject.hpp"
#include "drawing/ui/TrendlineFloatingToolbar.hpp"

class QComboBox;
class QSpinBox;
class QToolButton;

namespace tav::drawing {

class ColorButton;

class RRFloatingToolbar : public FloatingToolbar {
    Q_OBJECT
public:
    RRFloatingToolbar(ToolbarApplyValues apply_values, ToolbarAction action, QWidget* parent = nullptr);

    //! Shows the drawing's colours, width, style and opacity; applies nothing.
    void bind(const DrawingObjectPtr& item);

    ColorButton* target = nullptr;
    ColorButton* stop = nullptr;
    QComboBox* width_combo = nullptr;
    QComboBox* style_combo = nullptr;
    QSpinBox* opacity = nullptr;
};

//! A width written without trailing zeros or point: 2.0 gives "2", 1.5 "1.5".
[[nodiscard]] QString compact_width_text(double width);

}  // namespace tav::drawing
