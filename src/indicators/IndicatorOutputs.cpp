// indicators/IndicatorOutputs.cpp
#include "indicators/IndicatorOutputs.hpp"

#include <algorithm>
#include <limits>

#include "core/Errors.hpp"

namespace tav::indicators {

IndicatorOutputs::IndicatorOutputs(std::initializer_list<std::string_view> keys, std::size_t rows) {
    keys_.reserve(keys.size());
    series_.reserve(keys.size());
    for (std::string_view key : keys) {
        add(std::string(key), IndicatorSeries(rows, std::numeric_limits<double>::quiet_NaN()));
    }
}

bool IndicatorOutputs::contains(std::string_view key) const noexcept {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

const IndicatorSeries& IndicatorOutputs::at(std::string_view key) const {
    const auto found = std::find(keys_.begin(), keys_.end(), key);
    if (found == keys_.end()) {
        throw core::KeyError("'" + std::string(key) + "'");
    }
    return series_[static_cast<std::size_t>(found - keys_.begin())];
}

IndicatorSeries& IndicatorOutputs::at(std::string_view key) {
    return const_cast<IndicatorSeries&>(std::as_const(*this).at(key));
}

void IndicatorOutputs::add(std::string key, IndicatorSeries values) {
    if (contains(key)) {
        throw core::ValueError("duplicate indicator output key '" + key + "'");
    }
    keys_.push_back(std::move(key));
    series_.push_back(std::move(values));
}

SeriesHandle output_handle(const OutputsHandle& outputs, std::string_view key) {
    return SeriesHandle(outputs, &outputs->at(key));
}

}  // namespace tav::indicators
