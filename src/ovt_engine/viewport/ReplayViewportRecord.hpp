// ovt_engine/viewport/ReplayViewportRecord.hpp
//
// The replay viewport record: the chart's replay view as a small versioned
// JSON object that survives a timeframe switch and a saved simulation, and
// the arithmetic that puts such a record back onto a view of another
// timeframe or another chart size.
//
// A record read back from a file may hold anything. The reader refuses a
// record whose entries have the wrong kind, whose numbers are not finite, or
// whose price view could not be painted (a scale of zero or less, a top price
// at or below the bottom one): restoring it would leave the camera unusable,
// so the caller keeps or rebuilds its own view instead.
#pragma once

#include <cstdint>
#include <optional>

#include "core/Json.hpp"
#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/CameraModes.hpp"
#include "ovt_engine/viewport/ViewportController.hpp"
#include "storage/TimeValue.hpp"

namespace tav::ovt_engine {

inline constexpr std::int64_t REPLAY_VIEWPORT_STATE_VERSION = 1;
//! Smallest span, in candles, of a restored view.
inline constexpr double REPLAY_VIEWPORT_MIN_RESTORED_SPAN = 24.0;
//! Largest span of a restored view, as plot pixels per candle.
inline constexpr double REPLAY_VIEWPORT_MAX_SPAN_DIVISOR = 4.0;

//! What a restore reads of a record besides the window times; an entry the record leaves
//! out (or holds as null) is absent.
struct ReplayViewportRecordFields {
    std::optional<double> cursor_ratio;
    std::optional<bool> cursor_visible;
    std::optional<double> zoom_level;
    std::optional<double> price_min;
    std::optional<double> price_max;
    std::optional<double> price_center;
    std::optional<double> price_scale;
    PriceCameraMode price_mode = PriceCameraMode::AUTO_SCALE;  //!< unrecognised texts give auto-scale
    std::optional<bool> auto_scale;
    ViewportPolicy policy = ViewportPolicy::REPLAY_FOLLOWING;  //!< unrecognised texts give following
    std::optional<bool> manual_view;
    std::optional<bool> user_modified_horizontal_view;
};

//! The record's entries, or nothing when one has the wrong kind (a number that is not a
//! number, a flag that is not a flag) or a number is not finite.
[[nodiscard]] std::optional<ReplayViewportRecordFields> read_replay_viewport_fields(const core::Json& record);

//! A window time of a record as a time value: ISO text or a logical position given as a
//! number. Nothing for null or a missing key; core::ValueError "Unreadable replay viewport
//! time: <key>" for any other kind or a number that is not finite.
[[nodiscard]] std::optional<storage::TimeValue> replay_viewport_time(const core::Json& record, const char* key);

//! The price view a restore ends with: the record's entries over the camera's current ones.
//! Nothing when it could not be painted (not finite, scale <= 0, max <= min, zoom <= 0).
struct RestoredPriceView {
    double zoom_level;
    double price_min;
    double price_max;
    double price_center;
    double price_scale;
};
[[nodiscard]] std::optional<RestoredPriceView> restored_price_view(const ReplayViewportRecordFields& fields,
                                                                   const Camera& camera) noexcept;

//! Where a restored window goes.
struct ReplayViewportWindowRequest {
    double start = 0.0;  //!< the record's window, in the chart's logical positions
    double end = 0.0;
    double plot_width = 1.0;
    double captured_cursor = 0.0;  //!< the record's cursor position
    bool captured_cursor_visible = true;
    double current_cursor = 0.0;  //!< the chart's replay cursor now
    double cursor_ratio = REPLAY_RESTORE_PREFERRED_RATIO;
    bool manual_view = false;
    bool anchor_to_current_replay = false;
};

struct ReplayViewportWindow {
    double visible_start = 0.0;
    double visible_end = 0.0;
    double candle_spacing = 0.0;
    bool detached_window_preserved = false;
};

//! The span kept within max(24, width / 18) .. max(that, width / 4) candles, the cursor
//! at its ratio of the span (anchored: the live cursor, at 0.68 .. 0.84 when the captured
//! one was on screen and at 0.72 otherwise), or the record's own window centred again when
//! a detached view whose cursor was off screen is restored without anchoring; the
//! spacing within 4 .. 18 pixels per candle.
[[nodiscard]] ReplayViewportWindow restored_replay_viewport_window(const ReplayViewportWindowRequest& request) noexcept;

}  // namespace tav::ovt_engine
