// tests/indicators/CandleTables.hpp
//
// Small candle tables for the calculator tests, and series comparisons where
// NaN matches NaN.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/CandleSeries.hpp"
#include "indicators/IndicatorOutputs.hpp"

namespace tav::indicators::testing {

struct Bar {
    double open, high, low, close;
};

inline core::UtcTime minute(int index) {
    return core::UtcTime{std::chrono::minutes(28'000'000 + index)};
}

inline core::CandleSeries make_table(const std::vector<Bar>& bars) {
    core::CandleSeries table;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        table.append(minute(static_cast<int>(i)), bars[i].open, bars[i].high, bars[i].low, bars[i].close);
    }
    return table;
}

//! Every price of every row equal to `price`.
inline core::CandleSeries flat_table(std::size_t rows, double price) {
    return make_table(std::vector<Bar>(rows, Bar{price, price, price, price}));
}

//! Rows with high = low = close = the given values.
inline core::CandleSeries table_of_prices(const std::vector<double>& prices) {
    std::vector<Bar> bars;
    for (double price : prices) bars.push_back({price, price, price, price});
    return make_table(bars);
}

inline core::CandleSeries with_lineage(core::CandleSeries table, const std::string& token,
                                       std::optional<std::int64_t> changed_from = std::nullopt) {
    table.set_attribute("indicator_source_identity", token);
    if (changed_from) table.set_attribute("indicator_changed_from", *changed_from);
    return table;
}

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

//! Values equal within 4 ulps, NaN where NaN is expected.
inline ::testing::AssertionResult series_near(const std::vector<double>& actual, const std::vector<double>& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "length " << actual.size() << " != " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const bool both_nan = std::isnan(actual[i]) && std::isnan(expected[i]);
        if (both_nan) continue;
        if (std::isnan(actual[i]) || std::isnan(expected[i]) ||
            !::testing::internal::FloatingPoint<double>(actual[i]).AlmostEquals(
                ::testing::internal::FloatingPoint<double>(expected[i]))) {
            return ::testing::AssertionFailure() << "row " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

//! Bit-identical series (NaN payloads aside).
inline ::testing::AssertionResult series_identical(const std::vector<double>& actual,
                                                   const std::vector<double>& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "length " << actual.size() << " != " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(actual[i]) && std::isnan(expected[i])) continue;
        if (std::memcmp(&actual[i], &expected[i], sizeof(double)) != 0) {
            return ::testing::AssertionFailure() << "row " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

//! Equal to rounding: relative difference below 1e-9 (absolute near 0).
inline ::testing::AssertionResult series_rounding_equal(const std::vector<double>& actual,
                                                        const std::vector<double>& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "length " << actual.size() << " != " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(actual[i]) && std::isnan(expected[i])) continue;
        const double scale = std::max({1.0, std::fabs(actual[i]), std::fabs(expected[i])});
        if (std::isnan(actual[i]) != std::isnan(expected[i]) || std::fabs(actual[i] - expected[i]) > 1e-9 * scale) {
            return ::testing::AssertionFailure() << "row " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tav::indicators::testing
