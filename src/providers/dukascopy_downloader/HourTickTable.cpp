// providers/dukascopy_downloader/HourTickTable.cpp
#include "providers/dukascopy_downloader/HourTickTable.hpp"

namespace tav::providers::dukascopy {

namespace {
template <typename T>
void append_column(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}
}  // namespace

void HourTickTable::reserve(std::size_t rows) {
    time.reserve(rows);
    bid.reserve(rows);
    ask.reserve(rows);
    mid.reserve(rows);
    bid_volume.reserve(rows);
    ask_volume.reserve(rows);
    volume.reserve(rows);
}

void HourTickTable::append(const HourTickTable& other) {
    append_column(time, other.time);
    append_column(bid, other.bid);
    append_column(ask, other.ask);
    append_column(mid, other.mid);
    append_column(bid_volume, other.bid_volume);
    append_column(ask_volume, other.ask_volume);
    append_column(volume, other.volume);
}

}  // namespace tav::providers::dukascopy
