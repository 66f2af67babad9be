// indicators/price_series.cpp
#include "indicators/price_series.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace tav::indicators {

std::string_view normalized_price_source(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view source : PRICE_SOURCES) {
        if (lower == source) return source;
    }
    return "close";
}

std::string_view normalized_price_source(const core::Json* value) {
    if (value == nullptr || !value->is_string()) return "close";
    return normalized_price_source(value->get_ref<const std::string&>());
}

PriceSource price_source_from_name(std::string_view name) noexcept {
    for (std::size_t index = 0; index < PRICE_SOURCES.size(); ++index) {
        if (PRICE_SOURCES[index] == name) return static_cast<PriceSource>(index);
    }
    return PriceSource::CLOSE;
}

std::string_view price_source_name(PriceSource source) noexcept {
    return PRICE_SOURCES[static_cast<std::size_t>(source)];
}

double price_at(const core::CandleSeries& table, PriceSource source, std::size_t row) noexcept {
    switch (source) {
        case PriceSource::OPEN: return table.opens()[row];
        case PriceSource::HIGH: return table.highs()[row];
        case PriceSource::LOW: return table.lows()[row];
        case PriceSource::HL2: return (table.highs()[row] + table.lows()[row]) / 2.0;
        case PriceSource::HLC3: return (table.highs()[row] + table.lows()[row] + table.closes()[row]) / 3.0;
        case PriceSource::OHLC4:
            return (table.opens()[row] + table.highs()[row] + table.lows()[row] + table.closes()[row]) / 4.0;
        case PriceSource::CLOSE: break;
    }
    return table.closes()[row];
}

IndicatorSeries price_series(const core::CandleSeries& table, std::string_view source) {
    const PriceSource kind = price_source_from_name(normalized_price_source(source));
    IndicatorSeries prices(table.size());
    for (std::size_t row = 0; row < prices.size(); ++row) prices[row] = price_at(table, kind, row);
    return prices;
}

std::span<const double> price_values(const core::CandleSeries& table, PriceSource source, std::size_t begin,
                                     std::size_t end, std::vector<double>& scratch) {
    const std::size_t count = end - begin;
    switch (source) {
        case PriceSource::CLOSE: return table.closes().subspan(begin, count);
        case PriceSource::OPEN: return table.opens().subspan(begin, count);
        case PriceSource::HIGH: return table.highs().subspan(begin, count);
        case PriceSource::LOW: return table.lows().subspan(begin, count);
        case PriceSource::HL2:
        case PriceSource::HLC3:
        case PriceSource::OHLC4: break;
    }
    scratch.resize(count);
    for (std::size_t k = 0; k < count; ++k) scratch[k] = price_at(table, source, begin + k);
    return scratch;
}

}  // namespace tav::indicators
