// ui/message_box_title.hpp
//
// A message box as wide as its title needs: a short question ("Cancel Buy
// Limit #10002?") makes a box narrower than its title bar's text, which the
// window manager then cuts ("Cancel Pending Or...").
#pragma once

class QMessageBox;

namespace tav::ui {

//! What a window manager's title bar takes beside the title: the window's
//! icon, its buttons and margins.
inline constexpr int TITLE_BAR_DECORATION_WIDTH = 140;

//! The width a box needs to show `box`'s window title whole in a title bar
//! whose font is the box's own in bold.
[[nodiscard]] int title_bar_width(const QMessageBox& box);

//! Makes `box` at least as wide as its title needs.
void keep_title_readable(QMessageBox& box);

}  // namespace tav::ui
