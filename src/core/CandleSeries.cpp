// core/CandleSeries.cpp
#include "core/CandleSeries.hpp"

#include "core/FreshColumns.hpp"

namespace tav::core {

void CandleSeries::reserve(std::size_t rows) {
    reserve_shared(rows);
    reserve_fresh_column(open_, rows);
    reserve_fresh_column(high_, rows);
    reserve_fresh_column(low_, rows);
    reserve_fresh_column(close_, rows);
}

void CandleSeries::append(UtcTime time, double open, double high, double low, double close,
                          std::optional<double> volume) {
    push_shared(time, volume);
    open_.push_back(open);
    high_.push_back(high);
    low_.push_back(low);
    close_.push_back(close);
}

void CandleSeries::append(const CandleRow& row) {
    append(row.time, row.open, row.high, row.low, row.close, row.volume);
}

void CandleSeries::set_row(std::size_t index, const CandleRow& row) {
    (void)checked_row_volume(index);
    set_shared(index, row.time, row.volume);
    open_[index] = row.open;
    high_[index] = row.high;
    low_[index] = row.low;
    close_[index] = row.close;
}

CandleRow CandleSeries::row(std::size_t index) const {
    const auto volume = checked_row_volume(index);
    return CandleRow{times()[index], open_[index], high_[index], low_[index], close_[index], volume};
}

CandleSeries CandleSeries::slice(std::size_t begin, std::size_t end) const {
    check_slice(begin, end);
    CandleSeries out;
    slice_shared_into(out, begin, end);
    out.open_ = cut(open_, begin, end);
    out.high_ = cut(high_, begin, end);
    out.low_ = cut(low_, begin, end);
    out.close_ = cut(close_, begin, end);
    return out;
}

}  // namespace tav::core
