// core/CandleSeries.cpp
#include "core/CandleSeries.hpp"

#include "core/Errors.hpp"
#include "core/FreshColumns.hpp"

namespace tav::core {

CandleSeries CandleSeries::prefix_of(std::shared_ptr<const CandleSeries> table, std::size_t rows) {
    if (rows > table->size()) {
        throw IndexError("Rows 0 to " + std::to_string(rows) + " are out of range for a series of " +
                         std::to_string(table->size()) + " rows.");
    }
    CandleSeries out;
    if (auto root = table->shared_table()) {
        // A prefix of a prefix reads the same table, with the volume entries of its own when it has them.
        out.share_prefix(std::move(root), rows);
        out.attributes() = table->attributes();
        if (table->has_volume() && !table->shares_volume()) {
            const auto volumes = table->volumes().first(rows);
            out.set_volume_column(std::vector<double>(volumes.begin(), volumes.end()));
        } else if (!table->has_volume()) {
            out.remove_volume_column();
        }
        return out;
    }
    out.share_prefix(std::move(table), rows);
    return out;
}

std::shared_ptr<const CandleSeries> CandleSeries::shared_table() const noexcept {
    return std::static_pointer_cast<const CandleSeries>(shared_root());
}

void CandleSeries::set_shared_rows(std::size_t rows) {
    const SeriesBase* root = shared_root().get();
    if (root == nullptr) {
        throw RuntimeError("This candle series holds its own rows.");
    }
    if (rows > root->size()) {
        throw IndexError("Rows 0 to " + std::to_string(rows) + " are out of range for a series of " +
                         std::to_string(root->size()) + " rows.");
    }
    set_shared_row_count(rows);
}

void CandleSeries::own_columns() {
    if (const SeriesBase* root = shared_root().get()) {
        const auto& table = *static_cast<const CandleSeries*>(root);
        const auto rows = static_cast<std::ptrdiff_t>(size());
        open_.assign(table.open_.begin(), table.open_.begin() + rows);
        high_.assign(table.high_.begin(), table.high_.begin() + rows);
        low_.assign(table.low_.begin(), table.low_.begin() + rows);
        close_.assign(table.close_.begin(), table.close_.begin() + rows);
        own_shared_columns();
    }
}

void CandleSeries::reserve(std::size_t rows) {
    own_columns();
    reserve_shared(rows);
    reserve_fresh_column(open_, rows);
    reserve_fresh_column(high_, rows);
    reserve_fresh_column(low_, rows);
    reserve_fresh_column(close_, rows);
}

void CandleSeries::append(UtcTime time, double open, double high, double low, double close,
                          std::optional<double> volume) {
    own_columns();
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
    own_columns();
    set_shared(index, row.time, row.volume);
    open_[index] = row.open;
    high_[index] = row.high;
    low_[index] = row.low;
    close_[index] = row.close;
}

CandleRow CandleSeries::row(std::size_t index) const {
    const auto volume = checked_row_volume(index);
    return CandleRow{times()[index], opens()[index], highs()[index], lows()[index], closes()[index], volume};
}

CandleSeries CandleSeries::slice(std::size_t begin, std::size_t end) const {
    check_slice(begin, end);
    CandleSeries out;
    slice_shared_into(out, begin, end);
    out.open_ = cut(opens(), begin, end);
    out.high_ = cut(highs(), begin, end);
    out.low_ = cut(lows(), begin, end);
    out.close_ = cut(closes(), begin, end);
    return out;
}

}  // namespace tav::core
