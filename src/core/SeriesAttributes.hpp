// core/SeriesAttributes.hpp
//
// What the columnar series (CandleSeries, TickSeries) carry beside their
// columns: an attribute map that copies and row slices keep, so facts about
// the data (its volume capability, its source) travel with it. Keys are kept in
// sorted order so whatever is written or compared from it is deterministic.
#pragma once

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::core {

//! One attribute value: any JSON-representable value.
using SeriesAttributeValue = Json;

//! Attribute key -> value, compared by content.
using SeriesAttributes = std::map<std::string, SeriesAttributeValue, std::less<>>;

//! The annotation naming the lineage a candle table belongs to: tables with
//! the same value are one growing series that indicator calculators may extend.
inline constexpr std::string_view INDICATOR_SOURCE_IDENTITY_ATTRIBUTE = "indicator_source_identity";
//! The annotation holding the first row that may differ from the lineage's previous table.
inline constexpr std::string_view INDICATOR_CHANGED_FROM_ATTRIBUTE = "indicator_changed_from";

//! Marks a missing entry in a numeric column (a volume the source did not give).
inline constexpr double MISSING_VALUE = std::numeric_limits<double>::quiet_NaN();

}  // namespace tav::core
