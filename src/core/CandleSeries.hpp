// core/CandleSeries.hpp
//
// The project's one in-memory candle table, stored column by column (struct of
// arrays): the loader fills it, the timeframe projection and the chart read the
// columns as contiguous spans without any per-row object. The volume column is
// optional: a series either has no volume column at all, or one entry per row
// where NaN (MISSING_VALUE) marks a missing volume. Invariant: every present
// column has exactly size() entries.
//
// A series can also read the first rows of an unchanging table in place
// (`prefix_of`): a replay's projection of a one-minute source at one minute
// is such a prefix, which then costs no copy of the rows however far the
// replay goes. Changing such a series' rows or price columns first copies
// the rows it reads, after which it is an ordinary table of its own.
#pragma once

#include <cstddef>
#include <memory>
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

    //! A series of the first `rows` rows of `table`, read in place, with a copy of
    //! its attributes. The table must not change while any series reads it (the
    //! data manager's shared table never does). Throws IndexError when `table` has
    //! fewer rows.
    [[nodiscard]] static CandleSeries prefix_of(std::shared_ptr<const CandleSeries> table, std::size_t rows);
    //! The table whose rows this series reads in place; null for a series of its own.
    [[nodiscard]] std::shared_ptr<const CandleSeries> shared_table() const noexcept;
    //! Reads `rows` rows of the shared table from now on (a missing-volume column
    //! of this series' own follows). Throws LogicError for a series of its own and
    //! IndexError beyond the table.
    void set_shared_rows(std::size_t rows);

    void reserve(std::size_t rows);

    //! Appends one row. A volume given to a series without a volume column adds
    //! the column (earlier rows missing); no volume on a series with one appends a missing entry.
    void append(UtcTime time, double open, double high, double low, double close,
                std::optional<double> volume = std::nullopt);
    void append(const CandleRow& row);

    [[nodiscard]] std::span<const double> opens() const noexcept { return column(&CandleSeries::open_); }
    [[nodiscard]] std::span<const double> highs() const noexcept { return column(&CandleSeries::high_); }
    [[nodiscard]] std::span<const double> lows() const noexcept { return column(&CandleSeries::low_); }
    [[nodiscard]] std::span<const double> closes() const noexcept { return column(&CandleSeries::close_); }

    //! Rewrites row `index` in place, with the volume rules of `append`.
    //! Throws IndexError outside 0..size()-1.
    void set_row(std::size_t index, const CandleRow& row);

    //! Row `index`. Throws IndexError outside 0..size()-1.
    [[nodiscard]] CandleRow row(std::size_t index) const;

    //! Rows [begin, end) as a new series with the same columns and attributes.
    //! Throws IndexError unless begin <= end <= size().
    [[nodiscard]] CandleSeries slice(std::size_t begin, std::size_t end) const;

private:
    [[nodiscard]] std::span<const double> column(std::vector<double> CandleSeries::*member) const noexcept {
        if (const SeriesBase* root = shared_root().get()) {
            return std::span<const double>((static_cast<const CandleSeries*>(root)->*member).data(), size());
        }
        return this->*member;
    }
    //! Before any change of rows: the rows read in place become this series' own.
    void own_columns();

    std::vector<double> open_;
    std::vector<double> high_;
    std::vector<double> low_;
    std::vector<double> close_;
};

}  // namespace tav::core
