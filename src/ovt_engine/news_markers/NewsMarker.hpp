// ovt_engine/news_markers/NewsMarker.hpp
//
// One economic-calendar event as the chart shows it: a dashed vertical line
// at the chart candle the event belongs to, and a tooltip. The news code
// builds the markers of the visible time range and hands the whole list to
// the chart; the chart itself knows nothing of news files or queries.
//
// Titles and figures come from an outside feed. `tooltip_for` gives them
// as plain text; whoever shows it must not let a toolkit read it as markup.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"

namespace tav::ovt_engine {

struct NewsMarker {
    //! The chart candle of the event on the logical x axis.
    double logical_index = 0.0;
    core::UtcTime timestamp_utc{};
    std::string currency;
    std::string title;
    //! A news impact value: "HIGH", "MEDIUM", "LOW", "HOLIDAY", "NON_ECONOMIC" or "UNKNOWN".
    std::string impact;
    std::string forecast;
    std::string previous;
    std::string actual;
    //! Markers built by the workspace carry "DOZA".
    std::string source;
    //! The event lies within 60 seconds of the replay time (drawn more opaque).
    bool active = false;

    //! The tooltip text dated in `replay_timezone`: the title line, the time line, then
    //! the forecast, previous, actual and source lines that are not empty, joined by "\n".
    //! An unknown zone converts as UTC and is still shown by its name.
    [[nodiscard]] std::string tooltip_for(std::string_view replay_timezone) const;

    friend bool operator==(const NewsMarker&, const NewsMarker&) = default;
};

using NewsMarkerList = std::vector<NewsMarker>;

//! The impact text with each run of letters capitalised and the rest lower-cased
//! ("NON_ECONOMIC" gives "Non_Economic").
[[nodiscard]] std::string capitalised_impact(std::string_view impact);

//! How much an impact weighs when several events share one line: HIGH 5, MEDIUM 4, LOW 3,
//! HOLIDAY 2, NON_ECONOMIC 1, anything else 0 (case-insensitive).
[[nodiscard]] int news_impact_weight(std::string_view impact) noexcept;

//! The tooltip of the line at `markers[hovered]`: the tooltips of every marker on that
//! candle, the weightiest impact first (list order among equals), separated by a blank line.
[[nodiscard]] std::string news_line_tooltip(const NewsMarkerList& markers, std::size_t hovered,
                                            std::string_view replay_timezone);

//! The logical window markers are drawn and hovered in: one unit beyond each end
//! of the camera's visible range, both ends included.
struct NewsMarkerWindow {
    double first = 0.0;
    double last = 0.0;
    [[nodiscard]] bool contains(double logical) const noexcept { return logical >= first && logical <= last; }
};

[[nodiscard]] inline NewsMarkerWindow news_marker_window(double visible_start, double visible_end) noexcept {
    return {visible_start - 1.0, visible_end + 1.0};
}

//! Pointers farther than this from every line show no tooltip.
inline constexpr double NEWS_TOOLTIP_DISTANCE_PX = 5.0;

//! The marker whose screen x is nearest to `pointer_x` among those inside the window, the
//! earlier one on a tie; nothing when none is inside or the nearest is farther than
//! NEWS_TOOLTIP_DISTANCE_PX. `screen_x` maps a logical position to widget pixels.
template <class ScreenX>
[[nodiscard]] std::optional<std::size_t> hovered_news_marker(const NewsMarkerList& markers,
                                                             const NewsMarkerWindow& window, double pointer_x,
                                                             ScreenX&& screen_x) {
    std::optional<std::size_t> nearest;
    double nearest_distance = 0.0;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const double logical = markers[i].logical_index;
        if (!window.contains(logical)) {
            continue;
        }
        const double distance = screen_x(logical) - pointer_x;
        const double magnitude = distance < 0.0 ? -distance : distance;
        if (!nearest || magnitude < nearest_distance) {
            nearest = i;
            nearest_distance = magnitude;
        }
    }
    if (!nearest || nearest_distance > NEWS_TOOLTIP_DISTANCE_PX) {
        return std::nullopt;
    }
    return nearest;
}

}  // namespace tav::ovt_engine
