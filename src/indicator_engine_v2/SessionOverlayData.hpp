// indicator_engine_v2/SessionOverlayData.hpp
//
// One market-session overlay as the chart receives it: the session's name,
// colour, alpha and the inclusive candle-index ranges it shades, with the
// background, border and label switches.
#pragma once

#include <string>
#include <vector>

#include "indicator_engine_v2/IndicatorPrimitive.hpp"

namespace tav::indicator_engine_v2 {

struct SessionOverlayData {
    std::string name;
    std::string color;
    int alpha = 42;
    std::vector<IndexRange> ranges;
    bool background_visible = true;
    bool border_visible = true;
    bool label_visible = true;
    bool operator==(const SessionOverlayData&) const = default;
};

//! Where session overlays are handed to the chart. The chart widget lives in
//! a Qt library above this one, so the workspace adapts it to this port.
class SessionOverlayPort {
public:
    virtual ~SessionOverlayPort() = default;
    //! Replaces the chart's session overlays; an empty list removes them.
    virtual void set_session_overlay_data(const std::vector<SessionOverlayData>& overlays) = 0;
};

}  // namespace tav::indicator_engine_v2
