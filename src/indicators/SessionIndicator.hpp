// indicators/SessionIndicator.hpp
//
// The market-session overlay: shades the candles whose opening time falls in
// one daily UTC window (London 07:00-16:00 by default). It groups consecutive
// member candles into inclusive index ranges and hands them to the chart as a
// `SessionOverlayData` record. On the chart engine it keeps a membership cache
// keyed by the chart model's revisions, so a replay step classifies only the
// appended (or retimed last) candle and a publication costs a binary search
// over the range starts plus one pass over the revealed ranges.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "indicators/IndicatorDiagnostics.hpp"
#include "core/UtcTime.hpp"
#include "ovt_engine/core/ChartModel.hpp"
#include "ovt_engine/indicators/IndicatorData.hpp"

namespace tav::indicators {

inline constexpr std::string_view DEFAULT_SESSION_NAME = "London";
inline constexpr std::string_view DEFAULT_SESSION_START = "07:00";
inline constexpr std::string_view DEFAULT_SESSION_END = "16:00";
inline constexpr std::string_view DEFAULT_SESSION_COLOR = "#3B82F6";
inline constexpr int DEFAULT_SESSION_ALPHA = 42;

//! One session window; the times are always normalised UTC "HH:MM" texts.
struct SessionSettings {
    std::string name{DEFAULT_SESSION_NAME};
    std::string start_time{DEFAULT_SESSION_START};
    std::string end_time{DEFAULT_SESSION_END};
    std::string color{DEFAULT_SESSION_COLOR};
    int alpha = DEFAULT_SESSION_ALPHA;
    bool operator==(const SessionSettings&) const = default;
};

using SessionOverlayData = ovt_engine::SessionOverlayData;
using SessionRange = std::pair<std::int64_t, std::int64_t>;

//! Where `update` draws. The chart engine takes the whole record; a plain
//! plotting widget gets shaded regions and labels as items it owns.
class SessionPlotSurface {
public:
    virtual ~SessionPlotSurface() = default;
    [[nodiscard]] virtual bool is_ovt_engine() const = 0;

    // The chart engine.
    [[nodiscard]] virtual const ovt_engine::ChartModel* chart_model() const { return nullptr; }
    //! The playback controller's current index, when the chart has one.
    [[nodiscard]] virtual std::optional<std::int64_t> playback_index() const { return std::nullopt; }
    virtual void set_session_overlay_data(std::optional<SessionOverlayData> /*record*/) {}

    // A plain plotting widget. Item ids are the widget's own; failures may throw
    // and are ignored by the overlay.
    //! A region from `x0` to `x1`, filled with `color` at `alpha`, behind the
    //! candles (stacking -100), not movable, outside the auto-range.
    virtual std::uint64_t add_region(double x0, double x1, const std::string& color, int alpha) = 0;
    //! A label anchored at its top-left corner (stacking 5), outside the auto-range.
    virtual std::uint64_t add_label(const std::string& text, const std::string& color) = 0;
    virtual void remove_item(std::uint64_t item) = 0;
    virtual void set_label_position(std::uint64_t item, double x, double y, bool visible) = 0;
    //! The visible (x0, x1, y0, y1).
    [[nodiscard]] virtual std::array<double, 4> view_range() const = 0;
    //! Calls `on_change` on every view-range change from now on. The overlay
    //! connects once per widget and must outlive the widgets it drew into.
    virtual void connect_view_range_changed(std::function<void()> on_change) = 0;
};

inline constexpr std::string_view SESSION_LABEL_COLOR = "#C9D1DE";

class SessionIndicator {
public:
    SessionIndicator() = default;

    //! Counts calls, data builds, label moves and widget items in the drag
    //! profile there, and times the plain-widget drawing; null counts nothing.
    void set_diagnostics(IndicatorDiagnostics* diagnostics) noexcept { diagnostics_ = diagnostics; }

    bool enabled = false;
    SessionSettings settings;

    //! Stores the flag and empties the membership cache; disabling removes drawn items.
    void set_enabled(bool value);

    //! {"type": "SESSION", "enabled": ..., "settings": {name, start_time, end_time, color, alpha}}.
    [[nodiscard]] core::Json to_config() const;
    //! An absent or empty configuration disables the overlay with the defaults;
    //! otherwise every setting is read with its fallback. Empties the cache.
    void load_from_config(const core::Json& config);
    //! Windows are UTC: the zone argument is accepted and ignored.
    void set_session(std::string_view name, const core::Json& start_time, const core::Json& end_time,
                     std::string_view legacy_timezone = {}, std::optional<std::string> color = std::nullopt,
                     std::optional<int> alpha = std::nullopt);

    //! Whether an instant's UTC time of day lies in the window (start inclusive,
    //! end exclusive; a window with start after end crosses midnight).
    [[nodiscard]] bool contains(core::UtcTime instant) const;
    //! The same for an ISO timestamp text; a text without zone counts as UTC and
    //! an unreadable one is outside.
    [[nodiscard]] bool contains(std::string_view timestamp) const;

    //! The overlay of the first `current_bar` rows of `frame`, the ranges numbered
    //! from `first_row_label`; none when disabled, without rows or with nothing revealed.
    [[nodiscard]] std::optional<SessionOverlayData> build_data(const core::CandleSeries* frame,
                                                               std::int64_t current_bar,
                                                               std::int64_t first_row_label = 0) const;

    //! Refreshes the overlay on `surface`: the chart engine gets the record of
    //! its own model (`frame` unused); a plain widget gets regions and labels
    //! for the ranges of the first `current_bar` rows of `frame`.
    void update(const core::CandleSeries* frame, SessionPlotSurface* surface, std::int64_t current_bar);
    //! Removes every drawn item; `remove_plot` also forgets the widget.
    void clear(bool remove_plot = true);
    //! Places the labels at the top of the visible range, hiding those whose
    //! range lies wholly outside it.
    void position_labels();

    //! The chart-engine record: the revealed count is `playback_index` + 1 when the
    //! chart has a playback controller, else `current_bar`.
    [[nodiscard]] std::optional<SessionOverlayData> _ovt_overlay_source(
        const ovt_engine::ChartModel* model, std::int64_t current_bar,
        std::optional<std::int64_t> playback_index = std::nullopt);
    void _synchronize_ovt_cache(const ovt_engine::ChartModel* model);
    void _invalidate_ovt_cache();

    //! "HH:MM" from "H", "H:M" or "H:M:..." with hour 0-23 and minute 0-59; `fallback` otherwise.
    [[nodiscard]] static std::string _normalize_time_text(const core::Json& value, std::string_view fallback);
    //! The value as an integer (reals cut toward zero) clamped to 0-255; 42 when not a number.
    [[nodiscard]] static int _coerce_alpha(const core::Json& value);

    [[nodiscard]] const std::vector<SessionRange>& cached_ranges() const noexcept { return ranges_; }
    [[nodiscard]] std::uint64_t full_rebuilds() const noexcept { return full_rebuilds_; }
    [[nodiscard]] std::uint64_t incremental_updates() const noexcept { return incremental_updates_; }

private:
    [[nodiscard]] SessionOverlayData record() const;
    void append_member(std::int64_t index, bool member);
    void remove_tail(std::int64_t index);

    struct CacheKey {
        std::optional<std::uint64_t> model_serial;
        std::int64_t replacement_revision = -1;
        std::int64_t structure_revision = -1;
        std::int64_t time_revision = -1;
        std::int64_t count = 0;
        std::string timeframe;
        std::string start_time;
        std::string end_time;
    };
    struct DrawnLabel {
        std::uint64_t item;
        SessionRange range;
    };
    void count(std::string_view name, std::int64_t amount = 1) const {
        if (diagnostics_ != nullptr && amount > 0 && diagnostics_->drag_profile_on()) {
            diagnostics_->drag_count(name, amount);
        }
    }

    IndicatorDiagnostics* diagnostics_ = nullptr;
    SessionPlotSurface* plot_ = nullptr;
    SessionPlotSurface* connected_plot_ = nullptr;
    std::vector<std::uint64_t> regions_;
    std::vector<DrawnLabel> labels_;
    CacheKey cache_key_;
    std::vector<bool> membership_;
    std::vector<SessionRange> ranges_;
    std::vector<std::int64_t> range_starts_;
    std::uint64_t full_rebuilds_ = 0;
    std::uint64_t incremental_updates_ = 0;
};

}  // namespace tav::indicators
