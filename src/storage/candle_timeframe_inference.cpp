// storage/candle_timeframe_inference.cpp
#include "storage/candle_timeframe_inference.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace tav::storage {
namespace {

constexpr std::array<std::pair<double, const char*>, 8> THRESHOLDS{{
    {40320, "MN1"},
    {10080, "W1"},
    {1440, "D1"},
    {240, "H4"},
    {60, "H1"},
    {30, "M30"},
    {15, "M15"},
    {5, "M5"},
}};

double round_half_even(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5) {
        return floor + 1;
    }
    if (fraction < 0.5) {
        return floor;
    }
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1;
}

}  // namespace

std::string infer_source_timeframe(std::span<const core::UtcTime> times) {
    if (times.size() < 2) {
        return "M1";
    }
    std::vector<double> gaps(times.size() - 1);
    for (std::size_t i = 1; i < times.size(); ++i) {
        gaps[i - 1] = static_cast<double>((times[i] - times[i - 1]).count()) / 60e6;
    }
    const std::size_t middle = gaps.size() / 2;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(middle), gaps.end());
    double median = gaps[middle];
    if (gaps.size() % 2 == 0) {
        const double lower = *std::max_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(middle));
        median = (lower + median) / 2.0;
    }
    const double minutes = round_half_even(median);
    for (const auto& [threshold, timeframe] : THRESHOLDS) {
        if (minutes >= threshold) {
            return timeframe;
        }
    }
    return "M1";
}

}  // namespace tav::storage
