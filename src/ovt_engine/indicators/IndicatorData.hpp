// ovt_engine/indicators/IndicatorData.hpp
//
// The immutable records the indicator subsystem publishes into the chart: an
// indicator with its output series and filled bands, and one market session's
// shaded candle spans. The chart never calculates an indicator; it draws these.
// Equality compares every field, value sequences element by element (with the
// short-cut on shared chunks).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ovt_engine/indicators/IndicatorValues.hpp"

namespace tav::ovt_engine {

//! The pane type that draws an indicator on the price pane.
inline constexpr std::string_view OVERLAY_PANE_TYPE = "overlay";

struct IndicatorSeriesData {
    std::string output_key;  //!< e.g. "main", "signal", "histogram"
    std::string primitive;   //!< "line" or "histogram"
    IndicatorValues values;
    std::string color;  //!< any colour text Qt parses; histogram bars at or above zero
    int width = 2;
    std::string style = "solid";  //!< "solid", "dashed" or "dotted"
    std::optional<std::string> negative_color;
    //! On the price pane value i is drawn at logical x i + offset.
    int logical_offset = 0;
    bool visible = true;

    bool operator==(const IndicatorSeriesData&) const = default;
};

struct IndicatorBandData {
    std::string output_key;  //!< "<upper>_<lower>_cloud"
    IndicatorValues upper;
    IndicatorValues lower;
    int logical_offset = 0;
    std::string bullish_color = "#22C55E";
    std::string bearish_color = "#EF4444";
    //! The producer's setting; the renderer takes the fill opacity from the appearance.
    double opacity = 0.18;
    bool visible = true;

    bool operator==(const IndicatorBandData&) const = default;
};

struct IndicatorData {
    std::string indicator_id;    //!< stable identity; keys the sub-pane height
    std::string indicator_type;  //!< "RSI", "MACD", "ICHIMOKU", ...
    std::string name;
    std::string pane_type;  //!< "overlay" for the price pane, anything else a sub-pane
    std::string color;
    int width = 2;
    std::string style = "solid";
    bool visible = true;
    IndicatorValues values;  //!< the primary output
    std::vector<double> reference_levels;
    std::vector<IndicatorSeriesData> series;
    std::optional<std::pair<double, double>> fixed_range;  //!< (low, high)
    std::vector<IndicatorBandData> bands;
    std::optional<std::string> status_message;

    [[nodiscard]] bool is_overlay() const noexcept { return pane_type == OVERLAY_PANE_TYPE; }
    //! The one "main" line of the primary values, drawn in place of an empty `series`.
    [[nodiscard]] IndicatorSeriesData main_series() const;

    bool operator==(const IndicatorData&) const = default;
};

struct SessionOverlayData {
    std::string name;   //!< e.g. "London"
    std::string color;  //!< fill and border colour
    int alpha = 0;      //!< fill alpha, 0..255
    //! Inclusive candle-index spans in time order.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    bool background_visible = true;
    bool border_visible = true;
    bool label_visible = true;

    bool operator==(const SessionOverlayData&) const = default;
};

//! One published tuple of indicator records. Publishers pass the same object again
//! when nothing changed, which the chart recognises before comparing any field.
using IndicatorDataList = std::shared_ptr<const std::vector<IndicatorData>>;

//! The session overlay as published: nothing, one record, or a tuple of records.
//! A single record and a tuple holding that record are different values.
using SessionOverlayValue = std::variant<std::monostate, SessionOverlayData, std::vector<SessionOverlayData>>;

//! Equal as published tuples: the same object, or both empty, or equal record by record.
[[nodiscard]] bool same_indicator_data(const IndicatorDataList& a, const IndicatorDataList& b) noexcept;

//! (indicator id, indicator type, visible) of the price-pane records, in publication order.
struct OverlayCompositionEntry {
    std::string indicator_id;
    std::string indicator_type;
    bool visible = true;
    bool operator==(const OverlayCompositionEntry&) const = default;
};
[[nodiscard]] std::vector<OverlayCompositionEntry> overlay_composition_signature(const IndicatorDataList& data);

//! The ids of the visible sub-pane records, in publication order.
[[nodiscard]] std::vector<std::string> pane_indicator_ids(const IndicatorDataList& data);

}  // namespace tav::ovt_engine
