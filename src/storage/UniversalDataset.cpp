// storage/UniversalDataset.cpp
#include "storage/UniversalDataset.hpp"

#include <string>

#include "core/Errors.hpp"

namespace tav::storage {

namespace {

//! Smallest and largest timestamp of a non-empty block, in one pass.
template <typename Record>
std::pair<RecordTimestamp, RecordTimestamp> time_bounds(const std::vector<Record>& records) {
    const bool aware = records.front().timestamp.is_aware();
    std::int64_t lo = records.front().timestamp.epoch_us();
    std::int64_t hi = lo;
    for (const auto& r : records) {
        if (r.timestamp.is_aware() != aware) {
            throw core::TypeError("can't compare offset-naive and offset-aware datetimes");
        }
        const std::int64_t us = r.timestamp.epoch_us();
        lo = us < lo ? us : lo;
        hi = us > hi ? us : hi;
    }
    const auto make = [aware](std::int64_t us) {
        return aware ? RecordTimestamp::aware(core::from_epoch_us(us))
                     : RecordTimestamp::naive(core::LocalTime{core::Microseconds{us}});
    };
    return {make(lo), make(hi)};
}

}  // namespace

UniversalDataset::UniversalDataset(DatasetMetadata metadata, RecordSchema schema, MetadataMap validation_metadata,
                                   MetadataMap normalization_metadata, MetadataMap source_metadata,
                                   MetadataMap extension_metadata)
    : metadata_(std::move(metadata)),
      schema_(std::move(schema)),
      validation_metadata_(std::move(validation_metadata)),
      normalization_metadata_(std::move(normalization_metadata)),
      source_metadata_(std::move(source_metadata)),
      extension_metadata_(std::move(extension_metadata)) {}

std::size_t UniversalDataset::record_count() const noexcept {
    if (!records_) {
        return 0;
    }
    return std::visit([](const auto& block) { return block.size(); }, *records_);
}

template <typename Record>
UniversalDataset UniversalDataset::with_block(std::vector<Record> records) const {
    UniversalDataset out = *this;
    out.metadata_.record_count = static_cast<std::int64_t>(records.size());
    if (records.empty()) {
        out.metadata_.start_datetime.reset();
        out.metadata_.end_datetime.reset();
        out.records_.reset();
        return out;
    }
    const auto [start, end] = time_bounds(records);
    out.metadata_.start_datetime = start;
    out.metadata_.end_datetime = end;
    out.records_ = std::make_shared<const RecordBlock>(std::in_place_type<std::vector<Record>>, std::move(records));
    return out;
}

UniversalDataset UniversalDataset::with_records(std::vector<TickRecord> records) const {
    return with_block(std::move(records));
}

UniversalDataset UniversalDataset::with_records(std::vector<OHLCRecord> records) const {
    return with_block(std::move(records));
}

UniversalDataset UniversalDataset::with_records(std::vector<UniversalRecord> records) const {
    return with_block(std::move(records));
}

UniversalDataset UniversalDataset::with_metadata(DatasetMetadata metadata) const {
    UniversalDataset out = *this;
    out.metadata_ = std::move(metadata);
    return out;
}

UniversalDataset UniversalDataset::with_schema(RecordSchema schema) const {
    UniversalDataset out = *this;
    out.schema_ = std::move(schema);
    return out;
}

UniversalDataset UniversalDataset::with_validation_metadata(MetadataMap values) const {
    UniversalDataset out = *this;
    out.validation_metadata_ = std::move(values);
    return out;
}

UniversalDataset UniversalDataset::with_normalization_metadata(MetadataMap values) const {
    UniversalDataset out = *this;
    out.normalization_metadata_ = std::move(values);
    return out;
}

UniversalDataset UniversalDataset::with_source_metadata(MetadataMap values) const {
    UniversalDataset out = *this;
    out.source_metadata_ = std::move(values);
    return out;
}

UniversalDataset UniversalDataset::with_extension_metadata(MetadataMap values) const {
    UniversalDataset out = *this;
    out.extension_metadata_ = std::move(values);
    return out;
}

std::pair<std::optional<RecordTimestamp>, std::optional<RecordTimestamp>> UniversalDataset::date_range() const {
    return {metadata_.start_datetime, metadata_.end_datetime};
}

UniversalDataset::RecordShape UniversalDataset::record_shape() const noexcept {
    if (!records_) {
        return RecordShape::NONE;
    }
    switch (records_->index()) {
        case 0:
            return RecordShape::TICK;
        case 1:
            return RecordShape::OHLC;
        default:
            return RecordShape::GENERIC;
    }
}

std::span<const TickRecord> UniversalDataset::tick_records() const noexcept {
    const auto* block = records_ ? std::get_if<std::vector<TickRecord>>(records_.get()) : nullptr;
    return block ? std::span<const TickRecord>(*block) : std::span<const TickRecord>{};
}

std::span<const OHLCRecord> UniversalDataset::ohlc_records() const noexcept {
    const auto* block = records_ ? std::get_if<std::vector<OHLCRecord>>(records_.get()) : nullptr;
    return block ? std::span<const OHLCRecord>(*block) : std::span<const OHLCRecord>{};
}

std::span<const UniversalRecord> UniversalDataset::generic_records() const noexcept {
    const auto* block = records_ ? std::get_if<std::vector<UniversalRecord>>(records_.get()) : nullptr;
    return block ? std::span<const UniversalRecord>(*block) : std::span<const UniversalRecord>{};
}

UniversalRecord UniversalDataset::record(std::size_t index) const {
    if (index >= record_count()) {
        throw core::IndexError("Record " + std::to_string(index) + " is out of range for a dataset of " +
                               std::to_string(record_count()) + " records.");
    }
    return std::visit(
        [index](const auto& block) -> UniversalRecord {
            const auto& r = block[index];
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, UniversalRecord>) {
                return r;
            } else {
                return r.to_universal();
            }
        },
        *records_);
}

bool UniversalDataset::operator==(const UniversalDataset& other) const {
    const bool same_records =
        records_ == other.records_ || (records_ && other.records_ && *records_ == *other.records_);
    return same_records && metadata_ == other.metadata_ && schema_ == other.schema_ &&
           validation_metadata_ == other.validation_metadata_ &&
           normalization_metadata_ == other.normalization_metadata_ &&
           source_metadata_ == other.source_metadata_ && extension_metadata_ == other.extension_metadata_;
}

}  // namespace tav::storage
