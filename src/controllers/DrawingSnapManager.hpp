// controllers/DrawingSnapManager.hpp
//
// Moves a pointer position onto the nearest price of the candle under it
// (open, high, low or close) when the pointer is close enough on screen. It
// works in screen space from the chart's current view and keeps no market
// subscription: it reads one candle when asked, once per gesture step.
//
// The process-wide manager starts in mode OFF and nothing in the workspace
// changes it, so there every request returns the pointer unchanged; WEAK and
// STRONG are the manager's behaviour for a caller that sets them.
#pragma once

#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"

namespace tav::controllers {

class DrawingControllerChart;

enum class SnapMode { OFF, WEAK, STRONG };

//! "off", "weak", "strong".
[[nodiscard]] std::string_view snap_mode_text(SnapMode mode) noexcept;

inline constexpr double SNAP_WEAK_THRESHOLD_PX = 8.0;
inline constexpr double SNAP_STRONG_THRESHOLD_PX = 16.0;

struct SnapResult {
    double x = 0.0;
    double y = 0.0;
    bool snapped = false;
    //! The price that won when snapped: "OPEN", "HIGH", "LOW" or "CLOSE".
    std::string source;
    bool operator==(const SnapResult&) const = default;
};

class DrawingSnapManager {
public:
    explicit DrawingSnapManager(SnapMode mode = SnapMode::OFF) noexcept : mode(mode) {}

    //! The pointer (logical x, price) snapped onto the candle under it. The
    //! candles are the chart model's when it has any, else the frame's; the
    //! view and pixel size come from the chart. With `invert`, OFF reads as
    //! WEAK and any other mode as OFF. Unsnapped: the pointer unchanged.
    [[nodiscard]] SnapResult resolve(double x, double y, const core::CandleSeries* frame,
                                     const DrawingControllerChart* chart, bool invert = false) const;

    SnapMode mode;
};

//! The process-wide manager, mode OFF.
[[nodiscard]] DrawingSnapManager& drawing_snap_manager();

}  // namespace tav::controllers
