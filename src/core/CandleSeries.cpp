// core/CandleSeries.cpp
#include "core/CandleSeries.hpp"

#include <cmath>
#include <string>

#include "core/Errors.hpp"

namespace tav::core {

namespace {

template <typename T>
std::vector<T> cut(const std::vector<T>& column, std::size_t begin, std::size_t end) {
    return std::vector<T>(column.begin() + static_cast<std::ptrdiff_t>(begin),
                          column.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

void CandleSeries::reserve(std::size_t rows) {
    times_.reserve(rows);
    open_.reserve(rows);
    high_.reserve(rows);
    low_.reserve(rows);
    close_.reserve(rows);
    if (has_volume_) {
        volume_.reserve(rows);
    }
}

void CandleSeries::append(UtcTime time, double open, double high, double low, double close,
                          std::optional<double> volume) {
    if (volume && !has_volume_) {
        add_volume_column();
    }
    times_.push_back(time);
    open_.push_back(open);
    high_.push_back(high);
    low_.push_back(low);
    close_.push_back(close);
    if (has_volume_) {
        volume_.push_back(volume.value_or(MISSING_VALUE));
    }
}

void CandleSeries::append(const CandleRow& row) {
    append(row.time, row.open, row.high, row.low, row.close, row.volume);
}

void CandleSeries::add_volume_column() {
    if (!has_volume_) {
        volume_.reserve(times_.capacity());
        volume_.assign(times_.size(), MISSING_VALUE);
        has_volume_ = true;
    }
}

void CandleSeries::set_volume_column(std::vector<double> volume) {
    if (volume.size() != times_.size()) {
        throw ValueError("Volume column has " + std::to_string(volume.size()) + " entries, the series has " +
                         std::to_string(times_.size()) + " rows.");
    }
    volume_ = std::move(volume);
    has_volume_ = true;
}

void CandleSeries::remove_volume_column() noexcept {
    volume_.clear();
    volume_.shrink_to_fit();
    has_volume_ = false;
}

CandleRow CandleSeries::row(std::size_t index) const {
    if (index >= times_.size()) {
        throw IndexError("Row " + std::to_string(index) + " is out of range for a series of " +
                         std::to_string(times_.size()) + " rows.");
    }
    std::optional<double> volume;
    if (has_volume_ && !std::isnan(volume_[index])) {
        volume = volume_[index];
    }
    return CandleRow{times_[index], open_[index], high_[index], low_[index], close_[index], volume};
}

CandleSeries CandleSeries::slice(std::size_t begin, std::size_t end) const {
    if (begin > end || end > times_.size()) {
        throw IndexError("Rows " + std::to_string(begin) + " to " + std::to_string(end) +
                         " are out of range for a series of " + std::to_string(times_.size()) + " rows.");
    }
    CandleSeries out;
    out.times_ = cut(times_, begin, end);
    out.open_ = cut(open_, begin, end);
    out.high_ = cut(high_, begin, end);
    out.low_ = cut(low_, begin, end);
    out.close_ = cut(close_, begin, end);
    if (has_volume_) {
        out.volume_ = cut(volume_, begin, end);
    }
    out.has_volume_ = has_volume_;
    out.attributes_ = attributes_;
    return out;
}

const SeriesAttributeValue* CandleSeries::attribute(std::string_view key) const noexcept {
    const auto it = attributes_.find(key);
    return it == attributes_.end() ? nullptr : &it->second;
}

void CandleSeries::set_attribute(std::string key, SeriesAttributeValue value) {
    attributes_.insert_or_assign(std::move(key), std::move(value));
}

}  // namespace tav::core
