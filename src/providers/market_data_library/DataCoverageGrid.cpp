// providers/market_data_library/DataCoverageGrid.cpp
#include "providers/market_data_library/DataCoverageGrid.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "core/IsoTime.hpp"

namespace tav::providers {
namespace {

std::optional<core::IsoDateTime> read_date(const std::string& text) {
    return core::parse_iso_datetime(text);
}

std::chrono::year_month_day calendar_day(const core::IsoDateTime& value) {
    return std::chrono::year_month_day{value.day};
}

//! Months counted from year 0, so ranges compare as plain numbers.
int month_index(const std::chrono::year_month_day& day) {
    return static_cast<int>(day.year()) * 12 + static_cast<int>(static_cast<unsigned>(day.month())) - 1;
}

bool before(const core::IsoDateTime& left, const core::IsoDateTime& right) {
    return std::pair(left.day, left.time_of_day) < std::pair(right.day, right.time_of_day);
}

}  // namespace

DataCoverageGrid DataCoverageGrid::of(const std::vector<storage::MarketDatasetInfo>& datasets, int current_year) {
    std::optional<int> earliest;
    std::optional<int> latest;
    std::vector<std::pair<int, int>> month_ranges;
    auto note_year = [&](int year) {
        earliest = std::min(earliest.value_or(year), year);
        latest = std::max(latest.value_or(year), year);
    };
    for (const auto& dataset : datasets) {
        const auto start = read_date(dataset.start_date);
        const auto end = read_date(dataset.end_date);
        if (start) {
            note_year(static_cast<int>(calendar_day(*start).year()));
        }
        if (end) {
            note_year(static_cast<int>(calendar_day(*end).year()));
        }
        if (start && end && !before(*end, *start)) {
            month_ranges.emplace_back(month_index(calendar_day(*start)), month_index(calendar_day(*end)));
        }
    }

    int newest = current_year;
    int oldest = current_year - (MIN_ROWS - 1);
    if (latest) {
        newest = *latest;
        oldest = *earliest;
        if (newest - oldest < MIN_ROWS - 1) {
            oldest = std::max(1, newest - (MIN_ROWS - 1));
        }
    }
    const int row_count = std::min(newest - oldest + 1, MAX_ROWS);

    DataCoverageGrid grid;
    grid.rows.reserve(static_cast<std::size_t>(std::max(row_count, 0)));
    for (int index = 0; index < row_count; ++index) {
        Row row;
        row.year = newest - index;
        for (int month = 0; month < 12; ++month) {
            const int at = row.year * 12 + month;
            row.covered[static_cast<std::size_t>(month)] =
                std::any_of(month_ranges.begin(), month_ranges.end(),
                            [at](const auto& range) { return range.first <= at && at <= range.second; });
        }
        grid.rows.push_back(row);
    }
    return grid;
}

}  // namespace tav::providers
