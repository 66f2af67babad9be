// core/CandleSeries.hpp
//
// The project's one in-memory candle table, stored column by column (struct of
// arrays): the loader fills it, the timeframe projection and the chart read the
// columns as contiguous spans without any per-row object. The volume column is
// optional: a series either has no volume column at all, or one entry per row
// where NaN (MISSING_VALUE) marks a missing volume. Invariant: every present
// column has exactly size() entries.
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
struct CandleRow {
    UtcTime time;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    std::optional<double> volume;

    bool operator==(const CandleRow&) const = default;
};

class CandleSeries : public SeriesBase {
public:
    CandleSeries() = default;

    void reserve(std::size_t rows);

    //! Appends one row. A volume given to a series without a volume column adds
    //! the column (earlier rows missing); no volume on a series with one appends a missing entry.
    void append(UtcTime time, double open, double high, double low, double close,
                std::optional<double> volume = std::nullopt);
    void append(const CandleRow& row);

    [[nodiscard]] std::span<const double> opens() const noexcept { return open_; }
    [[nodiscard]] std::span<const double> highs() const noexcept { return high_; }
    [[nodiscard]] std::span<const double> lows() const noexcept { return low_; }
    [[nodiscard]] std::span<const double> closes() const noexcept { return close_; }

    //! Rewrites row `index` in place, with the volume rules of `append`.
    //! Throws IndexError outside 0..size()-1.
    void set_row(std::size_t index, const CandleRow& row);

    //! Row `index`. Throws IndexError outside 0..size()-1.
    [[nodiscard]] CandleRow row(std::size_t index) const;

    //! Rows [begin, end) as a new series with the same columns and attributes.
    //! Throws IndexError unless begin <= end <= size().
    [[nodiscard]] CandleSeries slice(std::size_t begin, std::size_t end) const;

private:
    std::vector<double> open_;
    std::vector<double> high_;
    std::vector<double> low_;
    std::vector<double> close_;
};

}  // namespace tav::core
