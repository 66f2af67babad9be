// providers/dukascopy_downloader/HourTickTable.hpp
//
// The decoded ticks of datafeed hours: the tick file writer's frame
// (nanosecond times, bid, ask, the quote volumes of both sides and their sum)
// plus the mid column.
#pragma once

#include <cstddef>
#include <vector>

#include "storage/VAZATickFrame.hpp"

namespace tav::providers::dukascopy {

struct HourTickTable {
    storage::VAZATickFrame frame;
    std::vector<double> mid;

    [[nodiscard]] std::size_t size() const noexcept { return frame.size(); }
    [[nodiscard]] bool empty() const noexcept { return frame.empty(); }
    void reserve(std::size_t rows);
    //! Appends the rows of `other`. A volume column only one side has is
    //! filled with NaN (missing) for the other side's rows.
    void append(const HourTickTable& other);
    friend bool operator==(const HourTickTable& a, const HourTickTable& b) {
        return a.frame.time == b.frame.time && a.frame.bid == b.frame.bid && a.frame.ask == b.frame.ask &&
               a.mid == b.mid && a.frame.volume == b.frame.volume && a.frame.bid_volume == b.frame.bid_volume &&
               a.frame.ask_volume == b.frame.ask_volume;
    }
};

}  // namespace tav::providers::dukascopy
