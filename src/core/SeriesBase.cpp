// core/SeriesBase.cpp
#include "core/SeriesBase.hpp"

#include <cmath>

#include "core/Errors.hpp"
#include "core/FreshColumns.hpp"

namespace tav::core {

void SeriesBase::add_volume_column() {
    if (!has_volume_) {
        reserve_fresh_column(volume_, times_.capacity());
        volume_.assign(times_.size(), MISSING_VALUE);
        has_volume_ = true;
    }
}

void SeriesBase::set_volume_column(std::vector<double> volume) {
    if (volume.size() != times_.size()) {
        throw ValueError("Volume column has " + std::to_string(volume.size()) + " entries, the series has " +
                         std::to_string(times_.size()) + " rows.");
    }
    volume_ = std::move(volume);
    has_volume_ = true;
}

void SeriesBase::remove_volume_column() noexcept {
    volume_.clear();
    volume_.shrink_to_fit();
    has_volume_ = false;
}

const SeriesAttributeValue* SeriesBase::attribute(std::string_view key) const noexcept {
    const auto it = attributes_.find(key);
    return it == attributes_.end() ? nullptr : &it->second;
}

void SeriesBase::set_attribute(std::string key, SeriesAttributeValue value) {
    attributes_.insert_or_assign(std::move(key), std::move(value));
}

void SeriesBase::reserve_shared(std::size_t rows) {
    reserve_fresh_column(times_, rows);
    if (has_volume_) {
        reserve_fresh_column(volume_, rows);
    }
}

void SeriesBase::set_shared(std::size_t index, UtcTime time, std::optional<double> volume) {
    if (volume && !has_volume_) {
        add_volume_column();
    }
    times_[index] = time;
    if (has_volume_) {
        volume_[index] = volume.value_or(MISSING_VALUE);
    }
}

void SeriesBase::push_shared(UtcTime time, std::optional<double> volume) {
    if (volume && !has_volume_) {
        add_volume_column();
    }
    times_.push_back(time);
    if (has_volume_) {
        volume_.push_back(volume.value_or(MISSING_VALUE));
    }
}

std::optional<double> SeriesBase::checked_row_volume(std::size_t index) const {
    if (index >= times_.size()) {
        throw IndexError("Row " + std::to_string(index) + " is out of range for a series of " +
                         std::to_string(times_.size()) + " rows.");
    }
    if (has_volume_ && !std::isnan(volume_[index])) {
        return volume_[index];
    }
    return std::nullopt;
}

void SeriesBase::check_slice(std::size_t begin, std::size_t end) const {
    if (begin > end || end > times_.size()) {
        throw IndexError("Rows " + std::to_string(begin) + " to " + std::to_string(end) +
                         " are out of range for a series of " + std::to_string(times_.size()) + " rows.");
    }
}

void SeriesBase::slice_shared_into(SeriesBase& out, std::size_t begin, std::size_t end) const {
    out.times_ = cut(times_, begin, end);
    if (has_volume_) {
        out.volume_ = cut(volume_, begin, end);
    }
    out.has_volume_ = has_volume_;
    out.attributes_ = attributes_;
}

}  // namespace tav::core
