// app/app_style.hpp
//
// The application's one style sheet and the timeframe toolbar's own small
// sheet, both compiled into the program as resources. The sheet is composed
// once per process: the control-glyph rules are appended with the paths of
// the glyph images found at that moment, after every other rule.
#pragma once

#include <QString>

namespace tav::app {

//! `APP_STYLE`: the theme of every window, glyph rules last.
[[nodiscard]] const QString& app_style();
//! `TIMEFRAME_TOOLBAR_STYLE`: set on the toolbar frame only.
[[nodiscard]] const QString& timeframe_toolbar_style();
//! The glyph rules for the given image paths; a missing image leaves its rules out.
[[nodiscard]] QString control_glyph_rules(const QString& check, const QString& chevron_up, const QString& chevron_down);

}  // namespace tav::app
