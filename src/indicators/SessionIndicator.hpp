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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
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

class SessionIndicator {
public:
    SessionIndicator() = default;

    bool enabled = false;
    SessionSettings settings;

    //! Stores the flag and empties the membership cache.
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
    CacheKey cache_key_;
    std::vector<bool> membership_;
    std::vector<SessionRange> ranges_;
    std::vector<std::int64_t> range_starts_;
    std::uint64_t full_rebuilds_ = 0;
    std::uint64_t incremental_updates_ = 0;
};

}  // namespace tav::indicators
