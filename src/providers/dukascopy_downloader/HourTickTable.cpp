// providers/dukascopy_downloader/HourTickTable.cpp
#include "providers/dukascopy_downloader/HourTickTable.hpp"

#include <limits>

namespace tav::providers::dukascopy {

namespace {

template <typename T>
void append_column(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

void append_optional(std::optional<std::vector<double>>& to, std::size_t rows_before,
                     const std::optional<std::vector<double>>& from, std::size_t rows_added) {
    constexpr double missing = std::numeric_limits<double>::quiet_NaN();
    if (!to && !from) {
        return;
    }
    if (!to) {
        to.emplace(rows_before, missing);
    }
    if (from) {
        append_column(*to, *from);
    } else {
        to->insert(to->end(), rows_added, missing);
    }
}

}  // namespace

void HourTickTable::reserve(std::size_t rows) {
    frame.time.reserve(rows);
    frame.bid.reserve(rows);
    frame.ask.reserve(rows);
    mid.reserve(rows);
    for (auto* column : {&frame.volume, &frame.bid_volume, &frame.ask_volume}) {
        if (*column) {
            (*column)->reserve(rows);
        }
    }
}

void HourTickTable::append(const HourTickTable& other) {
    const std::size_t before = size();
    append_column(frame.time, other.frame.time);
    append_column(frame.bid, other.frame.bid);
    append_column(frame.ask, other.frame.ask);
    append_column(mid, other.mid);
    append_optional(frame.volume, before, other.frame.volume, other.size());
    append_optional(frame.bid_volume, before, other.frame.bid_volume, other.size());
    append_optional(frame.ask_volume, before, other.frame.ask_volume, other.size());
}

}  // namespace tav::providers::dukascopy
