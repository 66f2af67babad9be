// storage/VAZATickFrame.hpp
//
// A table of ticks in columns, the form in which callers hand ticks to the
// VAZA writer and get a whole file back from the reader. Times are UTC
// instants; a source without volume leaves the volume column out, or passes
// bid and ask volumes that the writer adds up.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/UtcTime.hpp"

namespace tav::storage {

struct VAZATickFrame {
    std::vector<core::UtcTimeNs> time;
    std::vector<double> bid;
    std::vector<double> ask;
    //! NaN marks a missing value; the writer keeps it as NaN.
    std::optional<std::vector<double>> volume;
    //! Used only without `volume`: the written volume is their sum, a missing
    //! column counting as 0.0.
    std::optional<std::vector<double>> bid_volume;
    std::optional<std::vector<double>> ask_volume;

    [[nodiscard]] std::size_t size() const noexcept { return time.size(); }
    [[nodiscard]] bool empty() const noexcept { return time.empty(); }
};

}  // namespace tav::storage
