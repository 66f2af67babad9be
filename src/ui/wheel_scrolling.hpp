// ui/wheel_scrolling.hpp
//
// Scrolled pages of inputs: a combo box or spin box that does not have the
// keyboard focus leaves the mouse wheel to the page, so scrolling through a
// form never changes a value under the pointer. A click (or Tab) gives the
// input the focus; from then on the wheel steps it as usual. GUI thread only.
#pragma once

class QWidget;

namespace tav::ui {

//! Applies the rule to every combo box and spin box inside `page` now (the
//! wheel no longer gives them the focus either). Calling it again for the
//! same page adds the inputs created since.
void leave_wheel_to_page_unless_focused(QWidget& page);

}  // namespace tav::ui
