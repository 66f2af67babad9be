// ovt_engine/widgets/NewsTooltip.hpp
//
// News titles and figures come from an outside calendar feed. Qt tooltips
// render any text that looks like markup as rich text, so a title such as
// "<img src=...>" or "<b>" would be interpreted instead of shown. The chart
// therefore hands the tooltip its text escaped inside a preformatted
// paragraph: the reader sees exactly the characters of the feed, line breaks
// kept.
#pragma once

#include <string_view>

#include <QString>

namespace tav::ovt_engine {

//! `plain` as tooltip rich text that shows every character literally.
[[nodiscard]] QString news_tooltip_markup(std::string_view plain);

}  // namespace tav::ovt_engine
