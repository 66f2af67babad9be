// core/TickSeries.hpp
//
// The project's one in-memory tick table, stored column by column (struct of
// arrays): the in-memory tick store builds its cursor arrays from it and the
// candle aggregation reads it without any per-row object. Mid is its own
// column because a source may supply one; otherwise it is (bid + ask) / 2.
// The volume column is optional: either absent, or one entry per row where NaN
// (MISSING_VALUE) marks a missing volume. Invariant: every present column has
// exactly size() entries.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/SeriesBase.hpp"

namespace tav::core {

//! One row, by value. `volume` is nothing without a volume column or for a missing entry.
struct TickRow {
    UtcTime time;
    double bid = 0.0;
    double ask = 0.0;
    double mid = 0.0;
    std::optional<double> volume;

    bool operator==(const TickRow&) const = default;
};

class TickSeries : public SeriesBase {
public:
    TickSeries() = default;

    void reserve(std::size_t rows);

    //! Appends one row with mid = (bid + ask) / 2. A volume given to a series
    //! without a volume column adds the column (earlier rows missing); no volume
    //! on a series with one appends a missing entry.
    void append(UtcTime time, double bid, double ask, std::optional<double> volume = std::nullopt);
    //! Appends one row with the mid it carries.
    void append(const TickRow& row);

    [[nodiscard]] std::span<const double> bids() const noexcept { return bid_; }
    [[nodiscard]] std::span<const double> asks() const noexcept { return ask_; }
    [[nodiscard]] std::span<const double> mids() const noexcept { return mid_; }

    //! Row `index`. Throws IndexError outside 0..size()-1.
    [[nodiscard]] TickRow row(std::size_t index) const;

    //! Rows [begin, end) as a new series with the same columns and attributes.
    //! Throws IndexError unless begin <= end <= size().
    [[nodiscard]] TickSeries slice(std::size_t begin, std::size_t end) const;

private:
    void push(UtcTime time, double bid, double ask, double mid, std::optional<double> volume);

    std::vector<double> bid_;
    std::vector<double> ask_;
    std::vector<double> mid_;
};

}  // namespace tav::core
