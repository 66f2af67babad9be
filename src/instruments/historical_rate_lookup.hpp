// instruments/historical_rate_lookup.hpp
//
// The two file lookups the rate sources share: the latest tick of a VAZA
// container at or before a time, and the last row of a price table read from
// a CSV file. The sources differ only in the columns they read and in how far
// a container's last tick is carried forward, so both are parameters here.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"
#include "storage/Tick.hpp"
#include "storage/VAZAStreamingTickStore.hpp"

namespace tav::instruments {

struct PriceRow {
    core::UtcTimeNs timestamp;
    double price = 0.0;
};

//! Rows ordered by time; rows of equal time keep their file order.
using PriceTable = std::vector<PriceRow>;

//! Reads the whole CSV at `path`: the time column is the first present of
//! `time_columns`, the price column the first of `price_columns`. Nullopt
//! when either is absent. Times are ISO 8601 (no offset counts as UTC);
//! rows whose time or price cannot be read, or whose price is not a finite
//! number above zero, are dropped. File errors propagate.
[[nodiscard]] std::optional<PriceTable> read_price_table(const std::filesystem::path& path,
                                                         std::initializer_list<std::string_view> time_columns,
                                                         std::initializer_list<std::string_view> price_columns);

//! The last row at or before `at` (of several at one time, the last in file order).
[[nodiscard]] const PriceRow* last_row_at_or_before(const PriceTable& table, core::UtcTimeNs at) noexcept;

//! The latest tick at or before `at`. When every tick is earlier than `at`,
//! the last one answers only while `at` is not after `carry_until` (nullopt:
//! never); a container without ticks answers nothing.
[[nodiscard]] std::optional<storage::Tick> latest_tick_at_or_before(storage::VAZAStreamingTickStore& store,
                                                                    core::UtcTimeNs at,
                                                                    std::optional<core::UtcTimeNs> carry_until);

}  // namespace tav::instruments
