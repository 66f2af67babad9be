// providers/provider_runtime/WindowMerge.cpp
#include "providers/provider_runtime/WindowMerge.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers {
namespace {

using storage::OHLCRecord;
using storage::RecordTimestamp;
using storage::TickRecord;
using storage::UniversalDataset;
using storage::UniversalRecord;

auto identity_of(const UniversalDataset& dataset) {
    const auto& m = dataset.metadata();
    const auto mode = m.metadata.find(ADJUSTMENT_MODE_KEY);
    return std::tuple(m.provider_id, m.symbol_id, std::string(m.market_id.text()), std::string(m.exchange_id.text()),
                      std::string(m.data_type.text()), m.timeframe, dataset.schema().schema_id,
                      mode == m.metadata.end() ? std::optional<core::Json>() : std::optional(mode->second));
}

void check(const core::CancellationToken* token) {
    if (token != nullptr && token->is_cancelled()) {
        throw ProviderRuntimeCancelled("Provider runtime execution cancelled.");
    }
}

bool same_content(const OHLCRecord& a, const OHLCRecord& b) {
    return a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close && a.volume == b.volume &&
           a.metadata == b.metadata;
}
bool same_content(const UniversalRecord& a, const UniversalRecord& b) {
    return a.values == b.values && a.metadata == b.metadata;
}

//! Keeps the first candle of each instant; drops identical repeats, refuses differing ones.
template <class Record>
std::int64_t remove_duplicate_candles(std::vector<Record>& records, const core::CancellationToken* token) {
    struct Key {
        std::int64_t us;
        bool aware;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<std::int64_t>()(k.us) ^ static_cast<std::size_t>(k.aware);
        }
    };
    std::unordered_map<Key, std::size_t, KeyHash> first_of;
    first_of.reserve(records.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        check(token);
        const RecordTimestamp stamp = records[i].timestamp;
        const auto [slot, fresh] = first_of.try_emplace(Key{stamp.epoch_us(), stamp.is_aware()}, kept);
        if (fresh) {
            if (kept != i) {
                records[kept] = std::move(records[i]);
            }
            ++kept;
        } else if (!same_content(records[slot->second], records[i])) {
            throw ProviderRuntimeError("Conflicting historical candles share timestamp " + iso_text(stamp) + ".");
        }
    }
    const auto removed = static_cast<std::int64_t>(records.size() - kept);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
    return removed;
}

//! Stable sort by instant without a second copy of the records: sort (instant, position)
//! keys, then move every record into place along the permutation's cycles.
template <class Record>
void sort_by_instant(std::vector<Record>& records) {
    const auto instant_order = [](const Record& a, const Record& b) {
        return a.timestamp.epoch_us() < b.timestamp.epoch_us();
    };
    if (std::is_sorted(records.begin(), records.end(), instant_order)) {
        return;
    }
    std::vector<std::pair<std::int64_t, std::uint32_t>> keys(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        keys[i] = {records[i].timestamp.epoch_us(), static_cast<std::uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> source(records.size());
    std::transform(keys.begin(), keys.end(), source.begin(), [](const auto& key) { return key.second; });
    keys = {};
    for (std::size_t start = 0; start < source.size(); ++start) {
        if (source[start] == start) {
            continue;
        }
        Record held = std::move(records[start]);
        std::size_t at = start;
        while (source[at] != start) {
            const std::size_t from = source[at];
            records[at] = std::move(records[from]);
            source[at] = static_cast<std::uint32_t>(at);
            at = from;
        }
        records[at] = std::move(held);
        source[at] = static_cast<std::uint32_t>(at);
    }
}

template <class Record>
std::span<const Record> records_of(const UniversalDataset& dataset);
template <>
std::span<const TickRecord> records_of(const UniversalDataset& dataset) {
    return dataset.tick_records();
}
template <>
std::span<const OHLCRecord> records_of(const UniversalDataset& dataset) {
    return dataset.ohlc_records();
}

template <class Record>
std::vector<Record> joined(std::span<const UniversalDataset> datasets) {
    std::size_t total = 0;
    for (const auto& dataset : datasets) {
        total += dataset.record_count();
    }
    std::vector<Record> records;
    records.reserve(total);
    for (const auto& dataset : datasets) {
        if constexpr (std::is_same_v<Record, UniversalRecord>) {
            for (std::size_t i = 0; i < dataset.record_count(); ++i) {
                records.push_back(dataset.record(i));
            }
        } else {
            const auto block = records_of<Record>(dataset);
            records.insert(records.end(), block.begin(), block.end());
        }
    }
    return records;
}

//! The shape every dataset with records shares, or GENERIC when they differ.
UniversalDataset::RecordShape common_shape(std::span<const UniversalDataset> datasets) {
    using Shape = UniversalDataset::RecordShape;
    Shape shape = Shape::NONE;
    for (const auto& dataset : datasets) {
        const Shape own = dataset.record_shape();
        if (own == Shape::NONE) {
            continue;
        }
        if (shape != Shape::NONE && own != shape) {
            return Shape::GENERIC;
        }
        shape = own;
    }
    return shape;
}

struct Merged {
    UniversalDataset dataset;
    std::int64_t accepted;
    std::int64_t removed;
};

template <class Record>
Merged merge_block(std::span<const UniversalDataset> datasets, bool candles, const core::CancellationToken* token) {
    std::vector<Record> records = joined<Record>(datasets);
    std::int64_t removed = 0;
    if constexpr (!std::is_same_v<Record, TickRecord>) {
        if (candles) {
            removed = remove_duplicate_candles(records, token);
        }
    }
    check(token);
    sort_by_instant(records);
    const auto accepted = static_cast<std::int64_t>(records.size());
    return {datasets.front().with_records(std::move(records)), accepted, removed};
}

}  // namespace

double canonical_timestamp(RecordTimestamp value) noexcept {
    return static_cast<double>(value.epoch_us()) / 1e6;
}

std::pair<std::optional<UniversalDataset>, storage::MetadataMap> merge_universal_datasets(
    std::span<const UniversalDataset> datasets, const core::CancellationToken* token) {
    if (datasets.empty()) {
        return {std::nullopt, storage::MetadataMap{{std::string(CANDLES_RECEIVED_KEY), 0},
                                                   {std::string(CANDLES_ACCEPTED_KEY), 0},
                                                   {std::string(DUPLICATES_REMOVED_KEY), 0}}};
    }
    const auto reference = identity_of(datasets.front());
    std::int64_t received = 0;
    for (const auto& dataset : datasets) {
        check(token);
        if (identity_of(dataset) != reference) {
            throw ProviderRuntimeError("Historical windows returned incompatible dataset identities.");
        }
        received += static_cast<std::int64_t>(dataset.record_count());
    }
    const std::string_view type = datasets.front().schema().record_type.text();
    const bool candles = type == "ohlc" || type == "ohlcv";

    using Shape = UniversalDataset::RecordShape;
    std::optional<Merged> merged;
    switch (common_shape(datasets)) {
        case Shape::TICK:
            merged = merge_block<TickRecord>(datasets, candles, token);
            break;
        case Shape::OHLC:
            merged = merge_block<OHLCRecord>(datasets, candles, token);
            break;
        case Shape::NONE:
        case Shape::GENERIC:
            merged = merge_block<UniversalRecord>(datasets, candles, token);
            break;
    }
    storage::MetadataMap statistics = datasets.front().validation_metadata();
    statistics[std::string(CANDLES_RECEIVED_KEY)] = received;
    statistics[std::string(CANDLES_ACCEPTED_KEY)] = merged->accepted;
    statistics[std::string(DUPLICATES_REMOVED_KEY)] = merged->removed;
    statistics[std::string(WINDOW_COUNT_KEY)] = static_cast<std::int64_t>(datasets.size());
    return {merged->dataset.with_validation_metadata(statistics), statistics};
}

}  // namespace tav::providers
