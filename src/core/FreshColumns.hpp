// core/FreshColumns.hpp
//
// Sizing a freshly made column of millions of values. Such a column is new
// memory: each of its pages faults in when first written, and for a decoded
// table written once from front to back those faults cost more than the
// decoding. Large columns ask the kernel for huge pages, which cuts the
// faults by up to 512 to one; small ones are sized as usual.
#pragma once

#include <cstddef>
#include <vector>

namespace tav::core {

//! Columns from this many bytes on are worth the advice (one huge page).
inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;

//! Asks that the whole huge pages inside [data, data + bytes) be backed by
//! huge pages when first touched. Only a hint: without kernel support, or
//! for a range holding no whole huge page, nothing happens.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

//! Gives the whole pages inside [data, data + bytes) back to the system
//! before a large block made of them is freed: the allocator keeps a freed
//! block's pages resident otherwise, where it does not give it back itself.
//! What the range held reads as zeros afterwards.
void release_pages(void* data, std::size_t bytes) noexcept;

//! Gives an empty column `rows` value-initialised values, advising huge
//! pages before the first write when the column is large.
template <typename T>
void size_fresh_column(std::vector<T>& column, std::size_t rows) {
    if (column.empty() && rows * sizeof(T) >= 2 * HUGE_PAGE_BYTES) {
        column.reserve(rows);
        advise_huge_pages(column.data(), rows * sizeof(T));
    }
    column.resize(rows);
}

//! Makes room for `rows` values in a column that will be filled by appending,
//! advising huge pages for the part not yet written when that part is large.
template <typename T>
void reserve_fresh_column(std::vector<T>& column, std::size_t rows) {
    if (rows <= column.capacity()) {
        return;
    }
    column.reserve(rows);
    const std::size_t unwritten = (column.capacity() - column.size()) * sizeof(T);
    if (unwritten >= 2 * HUGE_PAGE_BYTES) {
        advise_huge_pages(column.data() + column.size(), unwritten);
    }
}

//! Gives a column `rows` values to be overwritten whole. A column already
//! holding that many is only shortened, keeping its (stale) values and its
//! faulted-in memory; a shorter one is extended as a fresh one is sized.
template <typename T>
void size_column_for_overwrite(std::vector<T>& column, std::size_t rows) {
    if (rows <= column.size()) {
        column.resize(rows);
    } else {
        size_fresh_column(column, rows);
    }
}

}  // namespace tav::core
