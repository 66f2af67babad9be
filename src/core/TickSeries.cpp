// core/TickSeries.cpp
#include "core/TickSeries.hpp"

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

void TickSeries::reserve(std::size_t rows) {
    times_.reserve(rows);
    bid_.reserve(rows);
    ask_.reserve(rows);
    mid_.reserve(rows);
    if (has_volume_) {
        volume_.reserve(rows);
    }
}

void TickSeries::append(UtcTime time, double bid, double ask, std::optional<double> volume) {
    push(time, bid, ask, (bid + ask) / 2.0, volume);
}

void TickSeries::append(const TickRow& row) {
    push(row.time, row.bid, row.ask, row.mid, row.volume);
}

void TickSeries::push(UtcTime time, double bid, double ask, double mid, std::optional<double> volume) {
    if (volume && !has_volume_) {
        add_volume_column();
    }
    times_.push_back(time);
    bid_.push_back(bid);
    ask_.push_back(ask);
    mid_.push_back(mid);
    if (has_volume_) {
        volume_.push_back(volume.value_or(MISSING_VALUE));
    }
}

void TickSeries::add_volume_column() {
    if (!has_volume_) {
        volume_.reserve(times_.capacity());
        volume_.assign(times_.size(), MISSING_VALUE);
        has_volume_ = true;
    }
}

void TickSeries::set_volume_column(std::vector<double> volume) {
    if (volume.size() != times_.size()) {
        throw ValueError("Volume column has " + std::to_string(volume.size()) + " entries, the series has " +
                         std::to_string(times_.size()) + " rows.");
    }
    volume_ = std::move(volume);
    has_volume_ = true;
}

void TickSeries::remove_volume_column() noexcept {
    volume_.clear();
    volume_.shrink_to_fit();
    has_volume_ = false;
}

TickRow TickSeries::row(std::size_t index) const {
    if (index >= times_.size()) {
        throw IndexError("Row " + std::to_string(index) + " is out of range for a series of " +
                         std::to_string(times_.size()) + " rows.");
    }
    std::optional<double> volume;
    if (has_volume_ && !std::isnan(volume_[index])) {
        volume = volume_[index];
    }
    return TickRow{times_[index], bid_[index], ask_[index], mid_[index], volume};
}

TickSeries TickSeries::slice(std::size_t begin, std::size_t end) const {
    if (begin > end || end > times_.size()) {
        throw IndexError("Rows " + std::to_string(begin) + " to " + std::to_string(end) +
                         " are out of range for a series of " + std::to_string(times_.size()) + " rows.");
    }
    TickSeries out;
    out.times_ = cut(times_, begin, end);
    out.bid_ = cut(bid_, begin, end);
    out.ask_ = cut(ask_, begin, end);
    out.mid_ = cut(mid_, begin, end);
    if (has_volume_) {
        out.volume_ = cut(volume_, begin, end);
    }
    out.has_volume_ = has_volume_;
    out.attributes_ = attributes_;
    return out;
}

const SeriesAttributeValue* TickSeries::attribute(std::string_view key) const noexcept {
    const auto it = attributes_.find(key);
    return it == attributes_.end() ? nullptr : &it->second;
}

void TickSeries::set_attribute(std::string key, SeriesAttributeValue value) {
    attributes_.insert_or_assign(std::move(key), std::move(value));
}

}  // namespace tav::core
