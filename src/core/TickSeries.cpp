// core/TickSeries.cpp
#include "core/TickSeries.hpp"

namespace tav::core {

void TickSeries::reserve(std::size_t rows) {
    reserve_shared(rows);
    bid_.reserve(rows);
    ask_.reserve(rows);
    mid_.reserve(rows);
}

void TickSeries::append(UtcTime time, double bid, double ask, std::optional<double> volume) {
    push(time, bid, ask, (bid + ask) / 2.0, volume);
}

void TickSeries::append(const TickRow& row) {
    push(row.time, row.bid, row.ask, row.mid, row.volume);
}

void TickSeries::push(UtcTime time, double bid, double ask, double mid, std::optional<double> volume) {
    push_shared(time, volume);
    bid_.push_back(bid);
    ask_.push_back(ask);
    mid_.push_back(mid);
}

TickRow TickSeries::row(std::size_t index) const {
    const auto volume = checked_row_volume(index);
    return TickRow{times()[index], bid_[index], ask_[index], mid_[index], volume};
}

TickSeries TickSeries::slice(std::size_t begin, std::size_t end) const {
    check_slice(begin, end);
    TickSeries out;
    slice_shared_into(out, begin, end);
    out.bid_ = cut(bids(), begin, end);
    out.ask_ = cut(asks(), begin, end);
    out.mid_ = cut(mids(), begin, end);
    return out;
}

}  // namespace tav::core
