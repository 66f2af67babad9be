// core/SeriesBase.cpp
#include "core/SeriesBase.hpp"

#include <algorithm>
#include <cmath>

#include "core/Errors.hpp"
#include "core/FreshColumns.hpp"

namespace tav::core {

void SeriesBase::add_volume_column() {
    if (!has_volume_) {
        reserve_fresh_column(volume_, std::max(times_.capacity(), size()));
        volume_.assign(size(), MISSING_VALUE);
        has_volume_ = true;
    }
}

void SeriesBase::set_volume_column(std::vector<double> volume) {
    if (volume.size() != size()) {
        throw ValueError("Volume column has " + std::to_string(volume.size()) + " entries, the series has " +
                         std::to_string(size()) + " rows.");
    }
    volume_ = std::move(volume);
    has_volume_ = true;
    shared_volume_ = false;
}

void SeriesBase::remove_volume_column() noexcept {
    volume_.clear();
    volume_.shrink_to_fit();
    has_volume_ = false;
    shared_volume_ = false;
}

void SeriesBase::share_prefix(std::shared_ptr<const SeriesBase> root, std::size_t rows) {
    times_.clear();
    times_.shrink_to_fit();
    volume_.clear();
    volume_.shrink_to_fit();
    attributes_ = root->attributes_;
    has_volume_ = root->has_volume_;
    shared_volume_ = root->has_volume_;
    shared_rows_ = rows;
    shared_ = std::move(root);
}

void SeriesBase::set_shared_row_count(std::size_t rows) {
    shared_rows_ = rows;
    if (has_volume_ && !shared_volume_) {
        volume_.resize(rows, MISSING_VALUE);
    }
}

void SeriesBase::own_shared_columns() {
    if (!shared_) {
        return;
    }
    const auto shared_times = times();
    times_.assign(shared_times.begin(), shared_times.end());
    if (shared_volume_) {
        const auto shared_volumes = volumes();
        volume_.assign(shared_volumes.begin(), shared_volumes.end());
    }
    shared_volume_ = false;
    shared_rows_ = 0;
    shared_.reset();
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
    if (index >= size()) {
        throw IndexError("Row " + std::to_string(index) + " is out of range for a series of " +
                         std::to_string(size()) + " rows.");
    }
    if (has_volume_ && !std::isnan(volumes()[index])) {
        return volumes()[index];
    }
    return std::nullopt;
}

void SeriesBase::check_slice(std::size_t begin, std::size_t end) const {
    if (begin > end || end > size()) {
        throw IndexError("Rows " + std::to_string(begin) + " to " + std::to_string(end) +
                         " are out of range for a series of " + std::to_string(size()) + " rows.");
    }
}

void SeriesBase::slice_shared_into(SeriesBase& out, std::size_t begin, std::size_t end) const {
    out.times_ = cut(times(), begin, end);
    if (has_volume_) {
        out.volume_ = cut(volumes(), begin, end);
    }
    out.has_volume_ = has_volume_;
    out.attributes_ = attributes_;
}

}  // namespace tav::core
