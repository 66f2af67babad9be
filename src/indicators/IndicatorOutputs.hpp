// indicators/IndicatorOutputs.hpp
//
// What a calculator hands back. Results are shared immutable objects: a memo
// hit returns the very same handle, so the owner can tell an unchanged output
// by pointer identity instead of comparing a million doubles.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tav::indicators {

//! One value per candle row, in row order; NaN marks a row without a value.
using IndicatorSeries = std::vector<double>;
using SeriesHandle = std::shared_ptr<const IndicatorSeries>;

//! Output key -> series, in drawing order; the first key is the main line.
class IndicatorOutputs {
public:
    IndicatorOutputs() = default;
    //! One empty series of `rows` NaN values per key, in the given order.
    IndicatorOutputs(std::initializer_list<std::string_view> keys, std::size_t rows);

    [[nodiscard]] std::size_t size() const noexcept { return keys_.size(); }
    [[nodiscard]] const std::vector<std::string>& keys() const noexcept { return keys_; }
    [[nodiscard]] bool contains(std::string_view key) const noexcept;

    //! The series under `key`. Throws KeyError "'<key>'" when absent.
    [[nodiscard]] const IndicatorSeries& at(std::string_view key) const;
    [[nodiscard]] IndicatorSeries& at(std::string_view key);
    //! The series in position `index` (key order).
    [[nodiscard]] const IndicatorSeries& series(std::size_t index) const { return series_.at(index); }
    [[nodiscard]] IndicatorSeries& series(std::size_t index) { return series_.at(index); }

    //! Appends `key`; a key already present throws ValueError.
    void add(std::string key, IndicatorSeries values);

    bool operator==(const IndicatorOutputs&) const = default;

private:
    std::vector<std::string> keys_;
    std::vector<IndicatorSeries> series_;
};

using OutputsHandle = std::shared_ptr<const IndicatorOutputs>;

//! A calculator's memo or incremental answer: nothing, one series, or the outputs map.
using IndicatorResult = std::variant<std::monostate, SeriesHandle, OutputsHandle>;

//! The handle of `outputs->at(key)` that shares ownership of the whole map,
//! so the main line of a memo hit is the very same pointer every time.
[[nodiscard]] SeriesHandle output_handle(const OutputsHandle& outputs, std::string_view key);

//! (upper key, lower key) of a filled band.
using BandPair = std::pair<std::string, std::string>;
//! Output key -> logical bar shift (positive: to the right).
using OutputOffset = std::pair<std::string, int>;

}  // namespace tav::indicators
