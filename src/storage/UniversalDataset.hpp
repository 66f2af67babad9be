// storage/UniversalDataset.hpp
//
// The one in-memory form in which historical market data passes from providers
// and imports to the parts that store and replay it: what the data is
// (`DatasetMetadata`), how its records look (`RecordSchema`), the records, and
// four maps of validation, normalisation, provenance and adapter extras.
//
// Invariant: the metadata's record count, start and end always match the
// records, because records enter only through `with_records`, which recomputes
// them. The dataset holds no validation logic; builders check their own rows.
// Immutable once built: copies share the record block, so a dataset is handed
// between threads without locks.
//
// Records are kept as one contiguous block of a single shape: compact tick or
// candle structs when a builder gives those, generic records otherwise. Visit
// them with `visit_records`, or take the typed span of the shape you expect.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/MarketIdentifiers.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/UniversalRecord.hpp"

namespace tav::storage {

using MarketIdValue = core::EnumOrText<core::MarketId>;
using ExchangeIdValue = core::EnumOrText<core::ExchangeId>;

//! Where a dataset came from.
struct DatasetSourceInfo {
    explicit DatasetSourceInfo(std::string provider_id_, std::vector<std::filesystem::path> source_paths_ = {},
                               std::string adapter_id_ = {}, std::string format_id_ = {},
                               std::optional<RecordTimestamp> imported_at_ = std::nullopt,
                               MetadataMap metadata_ = {})
        : provider_id(std::move(provider_id_)),
          source_paths(std::move(source_paths_)),
          adapter_id(std::move(adapter_id_)),
          format_id(std::move(format_id_)),
          imported_at(imported_at_),
          metadata(std::move(metadata_)) {}

    std::string provider_id;
    std::vector<std::filesystem::path> source_paths;
    std::string adapter_id;
    std::string format_id;
    std::optional<RecordTimestamp> imported_at;
    MetadataMap metadata;

    bool operator==(const DatasetSourceInfo&) const = default;
};

//! What a dataset is, independent of the provider. The constructor takes the
//! required fields; the others start at their defaults and are set by assignment.
struct DatasetMetadata {
    DatasetMetadata(MarketIdValue market_id_, ExchangeIdValue exchange_id_, std::string symbol_id_,
                    std::string provider_id_, std::string timezone_name_, std::string timeframe_,
                    RecordTypeValue data_type_)
        : market_id(std::move(market_id_)),
          exchange_id(std::move(exchange_id_)),
          symbol_id(std::move(symbol_id_)),
          provider_id(std::move(provider_id_)),
          timezone_name(std::move(timezone_name_)),
          timeframe(std::move(timeframe_)),
          data_type(std::move(data_type_)) {}

    MarketIdValue market_id;
    ExchangeIdValue exchange_id;
    std::string symbol_id;
    std::string provider_id;
    //! A time-zone database name such as "UTC" or "Asia/Kolkata".
    std::string timezone_name;
    //! "Tick" for tick data, else the provider's timeframe such as "M1".
    std::string timeframe;
    RecordTypeValue data_type;
    std::optional<RecordTimestamp> start_datetime;
    std::optional<RecordTimestamp> end_datetime;
    std::int64_t record_count = 0;
    std::optional<DatasetSourceInfo> source;
    std::optional<RecordTimestamp> imported_at;
    MetadataMap validation_metadata;
    MetadataMap normalization_metadata;
    //! Conventional keys: "instrument_type", "currency", "tick_size", the six volume keys, ...
    MetadataMap metadata;

    bool operator==(const DatasetMetadata&) const = default;
};

class UniversalDataset {
public:
    //! The shape of the record block.
    enum class RecordShape { NONE, TICK, OHLC, GENERIC };

    UniversalDataset(DatasetMetadata metadata, RecordSchema schema, MetadataMap validation_metadata = {},
                     MetadataMap normalization_metadata = {}, MetadataMap source_metadata = {},
                     MetadataMap extension_metadata = {});

    [[nodiscard]] const DatasetMetadata& metadata() const noexcept { return metadata_; }
    [[nodiscard]] const RecordSchema& schema() const noexcept { return schema_; }
    //! Row counts of validation (received, accepted, duplicates removed, window count, ...).
    [[nodiscard]] const MetadataMap& validation_metadata() const noexcept { return validation_metadata_; }
    [[nodiscard]] const MetadataMap& normalization_metadata() const noexcept { return normalization_metadata_; }
    //! Provenance: "source_symbol", "provider_maturity", "adjustment_policy".
    [[nodiscard]] const MetadataMap& source_metadata() const noexcept { return source_metadata_; }
    //! Adapter-specific extras such as "optional_columns".
    [[nodiscard]] const MetadataMap& extension_metadata() const noexcept { return extension_metadata_; }

    //! The number of records held, whatever the metadata says.
    [[nodiscard]] std::size_t record_count() const noexcept;

    //! A copy holding `records` in the order given (not sorted), with the
    //! metadata's record count, start (smallest timestamp) and end (largest)
    //! recomputed; both nothing when there are no records. Schema and maps stay.
    //! Throws core::TypeError when naive and zone-aware timestamps are mixed.
    [[nodiscard]] UniversalDataset with_records(std::vector<TickRecord> records) const;
    [[nodiscard]] UniversalDataset with_records(std::vector<OHLCRecord> records) const;
    [[nodiscard]] UniversalDataset with_records(std::vector<UniversalRecord> records) const;

    //! Copies with one part replaced; the records stay as they are.
    [[nodiscard]] UniversalDataset with_metadata(DatasetMetadata metadata) const;
    [[nodiscard]] UniversalDataset with_schema(RecordSchema schema) const;
    [[nodiscard]] UniversalDataset with_validation_metadata(MetadataMap values) const;
    [[nodiscard]] UniversalDataset with_normalization_metadata(MetadataMap values) const;
    [[nodiscard]] UniversalDataset with_source_metadata(MetadataMap values) const;
    [[nodiscard]] UniversalDataset with_extension_metadata(MetadataMap values) const;

    //! (start_datetime, end_datetime) of the metadata.
    [[nodiscard]] std::pair<std::optional<RecordTimestamp>, std::optional<RecordTimestamp>> date_range() const;

    [[nodiscard]] RecordShape record_shape() const noexcept;
    //! The records when they are of that shape, else an empty span.
    [[nodiscard]] std::span<const TickRecord> tick_records() const noexcept;
    [[nodiscard]] std::span<const OHLCRecord> ohlc_records() const noexcept;
    [[nodiscard]] std::span<const UniversalRecord> generic_records() const noexcept;

    //! Calls `visitor` once with a span of the held records (nothing when there are none).
    template <typename Visitor>
    void visit_records(Visitor&& visitor) const {
        if (records_) {
            std::visit([&visitor](const auto& block) { visitor(std::span(block)); }, *records_);
        }
    }

    //! Record `index` in the generic form. Throws core::IndexError when out of range.
    [[nodiscard]] UniversalRecord record(std::size_t index) const;

    bool operator==(const UniversalDataset& other) const;

private:
    using RecordBlock =
        std::variant<std::vector<TickRecord>, std::vector<OHLCRecord>, std::vector<UniversalRecord>>;

    template <typename Record>
    UniversalDataset with_block(std::vector<Record> records) const;

    DatasetMetadata metadata_;
    RecordSchema schema_;
    // Never an empty block: no records is a null pointer, so empty datasets compare equal.
    std::shared_ptr<const RecordBlock> records_;
    MetadataMap validation_metadata_;
    MetadataMap normalization_metadata_;
    MetadataMap source_metadata_;
    MetadataMap extension_metadata_;
};

}  // namespace tav::storage
