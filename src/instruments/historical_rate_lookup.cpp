// instruments/historical_rate_lookup.cpp
#include "instruments/historical_rate_lookup.hpp"

#include <algorithm>
#include <cmath>

#include "core/CsvReader.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "instruments/forex_conversion.hpp"
#include "storage/TickStoreErrors.hpp"

namespace tav::instruments {
namespace {

std::optional<std::size_t> first_present(const core::CsvReader& header,
                                         std::initializer_list<std::string_view> names) {
    for (const auto name : names) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (core::trim_ascii(header[i]) == name) {
                return i;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<PriceTable> read_price_table(const std::filesystem::path& path,
                                           std::initializer_list<std::string_view> time_columns,
                                           std::initializer_list<std::string_view> price_columns) {
    const core::MappedFile file(path);
    core::CsvReader reader(file.text());
    if (!reader.next()) {
        return std::nullopt;
    }
    const auto time_column = first_present(reader, time_columns);
    const auto price_column = first_present(reader, price_columns);
    if (!time_column || !price_column) {
        return std::nullopt;
    }
    PriceTable table;
    while (reader.next()) {
        const auto at = parse_conversion_time(reader[*time_column]);
        const auto price = core::parse_double(core::trim_ascii(reader[*price_column]));
        if (!at || !price || !std::isfinite(*price) || !(*price > 0.0)) {
            continue;
        }
        table.push_back({*at, *price});
    }
    std::stable_sort(table.begin(), table.end(),
                     [](const PriceRow& a, const PriceRow& b) { return a.timestamp < b.timestamp; });
    return table;
}

const PriceRow* last_row_at_or_before(const PriceTable& table, core::UtcTimeNs at) noexcept {
    const auto after = std::upper_bound(table.begin(), table.end(), at,
                                        [](core::UtcTimeNs t, const PriceRow& row) { return t < row.timestamp; });
    if (after == table.begin()) {
        return nullptr;
    }
    return &*std::prev(after);
}

std::optional<storage::Tick> latest_tick_at_or_before(storage::VAZAStreamingTickStore& store, core::UtcTimeNs at,
                                                      std::optional<core::UtcTimeNs> carry_until) {
    try {
        const storage::Tick first_after = store.seek_timestamp(at);
        if (first_after.timestamp() <= at) {
            return first_after;
        }
        if (!store.has_previous()) {
            return std::nullopt;
        }
        return store.previous_tick();
    } catch (const storage::InvalidSeek&) {
        // Every tick is earlier than `at` (or there is none).
    }
    if (!carry_until || at > *carry_until || store.total_ticks() == 0) {
        return std::nullopt;
    }
    storage::Tick last = store.seek_index(store.total_ticks() - 1);
    if (last.timestamp() > at) {
        return std::nullopt;
    }
    return last;
}

}  // namespace tav::instruments
