// storage/UniversalRecord.hpp
//
// One historical record in the interchange form. Providers build one record
// per source row, so the two common shapes are compact structs: `TickRecord`
// and `OHLCRecord` keep their prices as plain fields (no heap, an empty
// metadata map allocates nothing) and answer `value(name)` from them, the way
// a generic `UniversalRecord` answers from its `values` map. Consumers read
// fields through `value` whatever the shape.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "storage/MetadataMap.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::storage {

//! A record's metadata map behind a shared, immutable handle: 16 bytes in the
//! record instead of a whole map, nothing allocated when empty (the usual case),
//! and copies of a record share one map. Compares by content.
class RecordMetadata {
public:
    RecordMetadata() = default;
    RecordMetadata(MetadataMap values);  // NOLINT(google-explicit-constructor)
    RecordMetadata(std::initializer_list<MetadataMap::value_type> values)
        : RecordMetadata(MetadataMap(values)) {}

    [[nodiscard]] const MetadataMap& map() const noexcept;
    operator const MetadataMap&() const noexcept { return map(); }  // NOLINT(google-explicit-constructor)
    [[nodiscard]] bool empty() const noexcept { return map_ == nullptr; }
    [[nodiscard]] std::size_t size() const noexcept { return map().size(); }
    [[nodiscard]] const MetadataValue& at(std::string_view key) const;
    [[nodiscard]] bool contains(std::string_view key) const { return map().find(key) != map().end(); }
    [[nodiscard]] MetadataMap::const_iterator begin() const noexcept { return map().begin(); }
    [[nodiscard]] MetadataMap::const_iterator end() const noexcept { return map().end(); }

    friend bool operator==(const RecordMetadata& a, const RecordMetadata& b) {
        return a.map_ == b.map_ || a.map() == b.map();
    }

private:
    std::shared_ptr<const MetadataMap> map_;
};

//! A record of any category with its fields in a map.
struct UniversalRecord {
    UniversalRecord(RecordTimestamp timestamp_, RecordTypeValue record_type_, MetadataMap values_ = {},
                    RecordMetadata metadata_ = {})
        : timestamp(timestamp_),
          record_type(std::move(record_type_)),
          values(std::move(values_)),
          metadata(std::move(metadata_)) {}

    RecordTimestamp timestamp;
    RecordTypeValue record_type;
    MetadataMap values;
    RecordMetadata metadata;

    //! The entry of `values` under `name`, else `default_value`.
    [[nodiscard]] MetadataValue value(std::string_view name, MetadataValue default_value = nullptr) const;

    bool operator==(const UniversalRecord&) const = default;
};

//! A quote tick. Its values are exactly "bid", "ask" and "volume" (no value when none was given).
struct TickRecord {
    static constexpr UniversalRecordType record_type = UniversalRecordType::TICK;

    TickRecord(RecordTimestamp timestamp_, double bid_, double ask_, std::optional<double> volume_ = std::nullopt,
               RecordMetadata metadata_ = {})
        : timestamp(timestamp_), bid(bid_), ask(ask_), volume(volume_), metadata(std::move(metadata_)) {}

    RecordTimestamp timestamp;
    double bid;
    double ask;
    std::optional<double> volume;
    RecordMetadata metadata;

    //! "bid", "ask" or "volume" (the empty entry when no volume, never the default); else `default_value`.
    [[nodiscard]] MetadataValue value(std::string_view name, MetadataValue default_value = nullptr) const;
    //! The values map: {"bid", "ask", "volume"}.
    [[nodiscard]] MetadataMap values() const;
    //! The same record in the generic form.
    [[nodiscard]] UniversalRecord to_universal() const;

    bool operator==(const TickRecord&) const = default;
};

//! A candle. Its record type is always OHLCV; its values are exactly "open", "high", "low", "close", "volume".
struct OHLCRecord {
    static constexpr UniversalRecordType record_type = UniversalRecordType::OHLCV;

    OHLCRecord(RecordTimestamp timestamp_, double open_, double high_, double low_, double close_,
               std::optional<double> volume_ = std::nullopt, RecordMetadata metadata_ = {})
        : timestamp(timestamp_),
          open(open_),
          high(high_),
          low(low_),
          close(close_),
          volume(volume_),
          metadata(std::move(metadata_)) {}

    RecordTimestamp timestamp;
    double open;
    double high;
    double low;
    double close;
    std::optional<double> volume;
    RecordMetadata metadata;

    //! One of the five value names (volume: the empty entry when none); else `default_value`.
    [[nodiscard]] MetadataValue value(std::string_view name, MetadataValue default_value = nullptr) const;
    [[nodiscard]] MetadataMap values() const;
    [[nodiscard]] UniversalRecord to_universal() const;

    bool operator==(const OHLCRecord&) const = default;
};

}  // namespace tav::storage
