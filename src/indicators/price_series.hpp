// indicators/price_series.hpp
//
// The input price of the calculators that let the user choose one.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "indicators/IndicatorOutputs.hpp"

namespace tav::indicators {

//! The price sources, in dialog order.
inline constexpr std::array<std::string_view, 7> PRICE_SOURCES{"close", "open", "high", "low",
                                                               "hl2",   "hlc3", "ohlc4"};

//! The position of a normalised source in PRICE_SOURCES.
enum class PriceSource { CLOSE, OPEN, HIGH, LOW, HL2, HLC3, OHLC4 };

//! The text in lower case when it names a price source; "close" for any other
//! value, for an absent value and for empty text.
[[nodiscard]] std::string_view normalized_price_source(const core::Json* value);
[[nodiscard]] std::string_view normalized_price_source(std::string_view text);

//! The source named by a normalised text (anything unknown is CLOSE).
[[nodiscard]] PriceSource price_source_from_name(std::string_view name) noexcept;
[[nodiscard]] std::string_view price_source_name(PriceSource source) noexcept;

//! The price of row `row` ("hl2" = (high + low) / 2, "hlc3" and "ohlc4" likewise).
[[nodiscard]] double price_at(const core::CandleSeries& table, PriceSource source, std::size_t row) noexcept;

//! The price of every row.
[[nodiscard]] IndicatorSeries price_series(const core::CandleSeries& table, std::string_view source);

//! The prices of rows [begin, end): a view of the table's own column for
//! close, open, high and low, else computed into `scratch` (which the view then
//! points into). Requires begin <= end <= table.size().
[[nodiscard]] std::span<const double> price_values(const core::CandleSeries& table, PriceSource source,
                                                   std::size_t begin, std::size_t end,
                                                   std::vector<double>& scratch);

}  // namespace tav::indicators
