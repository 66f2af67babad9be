// core/SeriesBase.hpp
//
// What the candle and tick tables share: the time column, the optional volume
// column and the attribute map. A series either has no volume column at all,
// or one entry per row where NaN (MISSING_VALUE) marks a missing volume.
// Invariant kept by the derived tables: every present column has size() entries.
//
// A series may read the first rows of another table in place instead of
// holding them (a candle table's shared prefix, see CandleSeries::prefix_of):
// its time and volume columns are then views of that table's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ObjectSerial.hpp"
#include "core/SeriesAttributes.hpp"
#include "core/UtcTime.hpp"

namespace tav::core {

class SeriesBase {
public:
    [[nodiscard]] std::size_t size() const noexcept { return shared_ ? shared_rows_ : times_.size(); }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    //! Process-unique number of this table object (a copy or a moved-to table gets
    //! its own): what caches of derived tables key on instead of an address.
    [[nodiscard]] std::uint64_t serial() const noexcept { return serial_.value(); }

    [[nodiscard]] bool has_volume() const noexcept { return has_volume_; }
    //! Adds a volume column of missing entries; does nothing when one exists.
    void add_volume_column();
    //! Replaces (or adds) the volume column. Throws ValueError when the length differs from size().
    void set_volume_column(std::vector<double> volume);
    void remove_volume_column() noexcept;

    [[nodiscard]] std::span<const UtcTime> times() const noexcept {
        return shared_ ? std::span<const UtcTime>(shared_->times_.data(), shared_rows_) : std::span<const UtcTime>(times_);
    }
    //! Empty without a volume column.
    [[nodiscard]] std::span<const double> volumes() const noexcept {
        return shared_volume_ ? std::span<const double>(shared_->volume_.data(), shared_rows_)
                              : std::span<const double>(volume_);
    }

    [[nodiscard]] const SeriesAttributes& attributes() const noexcept { return attributes_; }
    [[nodiscard]] SeriesAttributes& attributes() noexcept { return attributes_; }
    //! The attribute under `key`, or null when absent.
    [[nodiscard]] const SeriesAttributeValue* attribute(std::string_view key) const noexcept;
    void set_attribute(std::string key, SeriesAttributeValue value);

protected:
    SeriesBase() = default;

    //! Reads rows [0, rows) of `root` in place from now on; the attributes are
    //! copied. `root` holds its own columns and has at least `rows` rows.
    void share_prefix(std::shared_ptr<const SeriesBase> root, std::size_t rows);
    //! Whether the volume column is the shared table's, read in place.
    [[nodiscard]] bool shares_volume() const noexcept { return shared_volume_; }
    //! The table whose rows are read in place, or null.
    [[nodiscard]] const std::shared_ptr<const SeriesBase>& shared_root() const noexcept { return shared_; }
    //! Reads `rows` rows of the shared table; a volume column of this series'
    //! own (the table has none) grows or shrinks with missing entries.
    void set_shared_row_count(std::size_t rows);
    //! Copies the time and volume entries read in place into this series' own
    //! columns and stops sharing; nothing for a series that holds its own.
    void own_shared_columns();

    void reserve_shared(std::size_t rows);
    //! Appends the shared part of one row; a volume on a series without a column adds it.
    void push_shared(UtcTime time, std::optional<double> volume);
    //! Rewrites row `index`'s time and volume the way `push_shared` would have written them.
    void set_shared(std::size_t index, UtcTime time, std::optional<double> volume);
    //! The volume of row `index`, nothing when absent or missing. Throws IndexError out of range.
    [[nodiscard]] std::optional<double> checked_row_volume(std::size_t index) const;
    //! Throws IndexError unless begin <= end <= size().
    void check_slice(std::size_t begin, std::size_t end) const;
    //! Copies the shared columns of rows [begin, end) and the attributes into `out`.
    void slice_shared_into(SeriesBase& out, std::size_t begin, std::size_t end) const;

    template <typename T>
    static std::vector<T> cut(std::span<const T> column, std::size_t begin, std::size_t end) {
        return std::vector<T>(column.begin() + static_cast<std::ptrdiff_t>(begin),
                              column.begin() + static_cast<std::ptrdiff_t>(end));
    }

private:
    std::vector<UtcTime> times_;
    std::vector<double> volume_;
    bool has_volume_ = false;
    // While set, the time column (and the volume column when `shared_volume_`)
    // are the first `shared_rows_` entries of the root's; `times_` is empty.
    std::shared_ptr<const SeriesBase> shared_;
    std::size_t shared_rows_ = 0;
    bool shared_volume_ = false;
    SeriesAttributes attributes_;
    ObjectSerial serial_;
};

}  // namespace tav::core
