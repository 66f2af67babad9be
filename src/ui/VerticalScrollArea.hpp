// ui/VerticalScrollArea.hpp
//
// The frameless area a window's content scrolls up and down in where the
// window is lower than the content (a 1280 x 720 screen), so its rows keep
// their heights instead of being squeezed over each other. It never scrolls
// sideways: the content is as wide as the area.
#pragma once

#include <QString>

class QScrollArea;
class QWidget;

namespace tav::ui {

//! The area around `content`, which it takes; named `object_name` for style sheets.
[[nodiscard]] QScrollArea* vertical_scroll_area(QWidget* content, const QString& object_name,
                                                QWidget* parent = nullptr);

}  // namespace tav::ui
