// storage/UniversalRecord.hpp
//
// One historical record in the interchange form. Providers build one record
// per source row, so the two common shapes are compact structs: `TickRecord`
// and `OHLCRecord` keep their prices as plain fields (no heap, an empty
// metadata map allocates nothing) and answer `value(name)` from them, the way
// a generic `UniversalRecord` answers from its `values` map. Consumers read
// fields through `value` whatever the shape.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "storage/MetadataMap.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::storage {

//! A record of any category with its fields in a map.
struct UniversalRecord {
    UniversalRecord(RecordTimestamp timestamp_, RecordTypeValue record_type_, MetadataMap values_ = {},
                    MetadataMap metadata_ = {})
        : timestamp(timestamp_),
          record_type(std::move(record_type_)),
          values(std::move(values_)),
          metadata(std::move(metadata_)) {}

    RecordTimestamp timestamp;
    RecordTypeValue record_type;
    MetadataMap values;
    MetadataMap metadata;

    //! The entry of `values` under `name`, else `default_value`.
    [[nodiscard]] MetadataValue value(std::string_view name, MetadataValue default_value = nullptr) const;

    bool operator==(const UniversalRecord&) const = default;
};

//! A quote tick. Its values are exactly "bid", "ask" and "volume" (no value when none was given).
struct TickRecord {
    static constexpr UniversalRecordType record_type = UniversalRecordType::TICK;

    TickRecord(RecordTimestamp timestamp_, double bid_, double ask_, std::optional<double> volume_ = std::nullopt,
               MetadataMap metadata_ = {})
        : timestamp(timestamp_), bid(bid_), ask(ask_), volume(volume_), metadata(std::move(metadata_)) {}

    RecordTimestamp timestamp;
    double bid;
    double ask;
    std::optional<double> volume;
    MetadataMap metadata;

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
               std::optional<double> volume_ = std::nullopt, MetadataMap metadata_ = {})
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
    MetadataMap metadata;

    //! One of the five value names (volume: the empty entry when none); else `default_value`.
    [[nodiscard]] MetadataValue value(std::string_view name, MetadataValue default_value = nullptr) const;
    [[nodiscard]] MetadataMap values() const;
    [[nodiscard]] UniversalRecord to_universal() const;

    bool operator==(const OHLCRecord&) const = default;
};

}  // namespace tav::storage
