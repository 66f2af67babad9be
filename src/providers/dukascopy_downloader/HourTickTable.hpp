// providers/dukascopy_downloader/HourTickTable.hpp
//
// The decoded ticks of datafeed hours, column by column, with the quote
// volumes of both sides kept apart (the project's TickSeries has one volume
// column and microsecond times; the hour files carry both side volumes).
#pragma once

#include <cstddef>
#include <vector>

#include "core/UtcTime.hpp"

namespace tav::providers::dukascopy {

struct HourTickTable {
    std::vector<core::UtcTimeNs> time;
    std::vector<double> bid;
    std::vector<double> ask;
    std::vector<double> mid;
    std::vector<double> bid_volume;
    std::vector<double> ask_volume;
    std::vector<double> volume;

    [[nodiscard]] std::size_t size() const noexcept { return time.size(); }
    [[nodiscard]] bool empty() const noexcept { return time.empty(); }
    void reserve(std::size_t rows);
    //! Appends the rows of `other` after this table's rows.
    void append(const HourTickTable& other);
    friend bool operator==(const HourTickTable&, const HourTickTable&) = default;
};

}  // namespace tav::providers::dukascopy
