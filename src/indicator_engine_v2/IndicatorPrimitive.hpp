// indicator_engine_v2/IndicatorPrimitive.hpp
//
// The render primitives a model returns: plain data, indexed by bar, that the
// chart bridges translate into what the chart draws. Every kind starts with
// `output_key` and `visible`. Value sequences use nullopt for a gap; ranges,
// boundaries and label positions are candle indexes, both ends of a range
// inclusive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/Json.hpp"
#include "ovt_engine/indicators/IndicatorValues.hpp"

namespace tav::indicator_engine_v2 {

//! An immutable value sequence shared in chunks: copying one, or handing it to
//! the chart's records, never copies a value.
using PrimitiveValues = ovt_engine::IndicatorValues;
using IndexRange = std::pair<std::int64_t, std::int64_t>;

struct GenericPrimitive {
    std::string output_key;
    bool visible = true;
    std::string primitive_type = "custom";
    std::optional<core::Json> payload;
    bool operator==(const GenericPrimitive&) const = default;
};

struct LinePrimitive {
    std::string output_key;
    bool visible = true;
    PrimitiveValues values;
    std::string color = "#FACC15";
    int width = 2;
    std::string style = "solid";
    std::int64_t logical_offset = 0;
    bool operator==(const LinePrimitive&) const = default;
};

struct HistogramPrimitive {
    std::string output_key;
    bool visible = true;
    PrimitiveValues values;
    std::string positive_color = "#22C55E";
    std::string negative_color = "#EF4444";
    bool operator==(const HistogramPrimitive&) const = default;
};

struct BandPrimitive {
    std::string output_key;
    bool visible = true;
    PrimitiveValues upper;
    PrimitiveValues lower;
    std::string color = "#60A5FA";
    double fill_opacity = 0.15;
    std::int64_t logical_offset = 0;
    std::string bullish_color = "#22C55E";
    std::string bearish_color = "#EF4444";
    bool operator==(const BandPrimitive&) const = default;
};

struct MarkerPrimitive {
    std::string output_key;
    bool visible = true;
    std::vector<std::tuple<std::int64_t, double, std::string>> points;
    bool operator==(const MarkerPrimitive&) const = default;
};

struct RegionPrimitive {
    std::string output_key;
    bool visible = true;
    std::vector<std::tuple<std::int64_t, std::int64_t, core::Json>> ranges;
    std::string color = "#38BDF8";
    double opacity = 0.12;
    bool operator==(const RegionPrimitive&) const = default;
};

struct BackgroundFillPrimitive {
    std::string output_key;
    bool visible = true;
    std::vector<IndexRange> ranges;
    std::string color = "#38BDF8";
    int alpha = 42;
    bool operator==(const BackgroundFillPrimitive&) const = default;
};

struct SessionBoxPrimitive {
    std::string output_key;
    bool visible = true;
    std::string name;
    std::vector<IndexRange> ranges;
    std::string color = "#000000";
    int alpha = 42;
    bool operator==(const SessionBoxPrimitive&) const = default;
};

struct VerticalBoundaryPrimitive {
    std::string output_key;
    bool visible = true;
    std::vector<std::int64_t> boundaries;
    std::string color = "#000000";
    int width = 1;
    std::string style = "solid";
    bool operator==(const VerticalBoundaryPrimitive&) const = default;
};

struct SessionLabelPrimitive {
    std::string output_key;
    bool visible = true;
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> labels;
    std::string color = "#C9D1DE";
    bool operator==(const SessionLabelPrimitive&) const = default;
};

//! Any render primitive.
using IndicatorPrimitive =
    std::variant<GenericPrimitive, LinePrimitive, HistogramPrimitive, BandPrimitive, MarkerPrimitive,
                 RegionPrimitive, BackgroundFillPrimitive, SessionBoxPrimitive, VerticalBoundaryPrimitive,
                 SessionLabelPrimitive>;

//! The kind's type name, e.g. "SessionBoxPrimitive".
[[nodiscard]] std::string_view primitive_kind_name(const IndicatorPrimitive& primitive) noexcept;
[[nodiscard]] const std::string& primitive_output_key(const IndicatorPrimitive& primitive) noexcept;
[[nodiscard]] bool primitive_visible(const IndicatorPrimitive& primitive) noexcept;

//! One value of a model's output map: a primitive, or any other value, which
//! is cached with the rest and never published.
using IndicatorOutputValue = std::variant<IndicatorPrimitive, core::Json>;

//! A model's outputs by output key, in the order the model set them.
class IndicatorOutputMap {
public:
    using Entry = std::pair<std::string, IndicatorOutputValue>;

    //! Replaces the value of an existing key in place, else appends.
    void set(std::string key, IndicatorOutputValue value);
    [[nodiscard]] const IndicatorOutputValue* find(std::string_view key) const noexcept;
    //! The primitive under `key`, or nullptr when missing or not a primitive.
    [[nodiscard]] const IndicatorPrimitive* find_primitive(std::string_view key) const noexcept;
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] auto end() const noexcept { return entries_.end(); }

    bool operator==(const IndicatorOutputMap&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace tav::indicator_engine_v2
