// providers/imports/ImportRecords.hpp
//
// The value records passed between the parts of the import engine: what the
// user selected, the choices for one import, an adapter's claim on a source,
// its preview, what it hands to the acquisition pipeline and the outcome of a
// session. Records are plain values: a changed record is a changed copy.
//
// Metadata fields are JSON objects (free mappings from text keys to values of
// any kind); a missing metadata field is an empty object. Each record has a
// dict form with its field names as keys, enumerations as their
// texts and date-times as ISO 8601 texts (`to_dict`).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "core/UtcTime.hpp"
#include "providers/historical_data_acquisition/AcquisitionRecords.hpp"
#include "providers/imports/ImportEnums.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::providers::imports {

//! "tick" or "candle": the acquisition pipeline's vocabulary.
using acquisition::AcquisitionDataType;

using MarketIdOrText = core::EnumOrText<core::MarketId>;
using ExchangeIdOrText = core::EnumOrText<core::ExchangeId>;
using DataTypeOrText = core::EnumOrText<AcquisitionDataType>;
using FormatOrText = core::EnumOrText<ImportFormat>;

//! An empty metadata mapping.
[[nodiscard]] inline core::Json empty_metadata() { return core::Json::object(); }

//! A calendar date and time as the source gave it, with or without a UTC offset.
struct ImportDateTime {
    core::LocalTime wall_clock{};
    //! Local minus UTC; empty for a naive value.
    std::optional<std::chrono::seconds> utc_offset;

    //! A record's timestamp: an aware one as UTC with offset zero, a naive one without offset.
    [[nodiscard]] static ImportDateTime from_timestamp(storage::RecordTimestamp timestamp) noexcept {
        return timestamp.is_aware()
                   ? ImportDateTime{core::LocalTime{timestamp.utc().time_since_epoch()}, std::chrono::seconds{0}}
                   : ImportDateTime{timestamp.wall_clock(), std::nullopt};
    }

    //! The instant; a naive value counts as UTC.
    [[nodiscard]] core::UtcTime utc() const noexcept {
        return core::UtcTime{wall_clock.time_since_epoch() - utc_offset.value_or(std::chrono::seconds{0})};
    }
    //! "2024-01-02T09:30:15", with ".250000" for a fraction and "+05:30" for an offset.
    [[nodiscard]] std::string iso_text(char separator = 'T') const;

    bool operator==(const ImportDateTime&) const = default;

    [[nodiscard]] core::Json to_dict() const;
};

//! What the user selected for one import.
struct ImportSource {
    std::vector<std::filesystem::path> paths;
    std::string display_name;
    core::Json metadata = empty_metadata();

    //! A source of the one path, named after its last component (file or folder name).
    [[nodiscard]] static ImportSource from_path(const std::filesystem::path& path);

    [[nodiscard]] core::Json to_dict() const;
};

//! Which source column plays which role. Roles keep insertion order, the order
//! in which the confirmation dialog lists the detected fields.
struct ImportColumnMapping {
    std::vector<std::pair<ImportColumnRole, std::string>> roles;
    //! Columns for names that are not roles, such as "date" and "time".
    std::vector<std::pair<std::string, std::string>> custom_fields;

    //! The column of a role (member or role text); any other text is looked up,
    //! trimmed, among the custom fields. "" when nothing is mapped.
    [[nodiscard]] std::string column_for(const core::EnumOrText<ImportColumnRole>& role) const;
    [[nodiscard]] bool has_role(ImportColumnRole role) const noexcept;
    [[nodiscard]] bool has_custom_field(std::string_view name) const noexcept;
    //! Maps `role` to `column`, in place of an earlier column of that role.
    void set_role(ImportColumnRole role, std::string column);
    void set_custom_field(std::string name, std::string column);
    //! True when neither a role nor a custom field is mapped.
    [[nodiscard]] bool empty() const noexcept { return roles.empty() && custom_fields.empty(); }

    bool operator==(const ImportColumnMapping&) const = default;

    [[nodiscard]] core::Json to_dict() const;
};

//! The decided or detected zone of the source timestamps.
struct ImportTimezoneResolution {
    ImportTimezoneMode mode = ImportTimezoneMode::UNKNOWN;
    //! A zone database name, or until normalised an offset text such as "+05:30".
    std::string timezone_name;
    std::string source_description;
    //! "offset_aware", "normalized_from".
    core::Json metadata = empty_metadata();

    [[nodiscard]] core::Json to_dict() const;
};

//! The user's and the workflow's choices for one import.
struct ImportOptions {
    std::string profile_id;
    std::string symbol_id;
    std::string imported_symbol;
    std::string provider_id;
    MarketIdOrText market_id = core::MarketId::UNKNOWN;
    ExchangeIdOrText exchange_id = core::ExchangeId::UNKNOWN;
    DataTypeOrText data_type = AcquisitionDataType::TICK;
    std::string timeframe = "M1";
    std::optional<ImportDateTime> start_datetime;
    std::optional<ImportDateTime> end_datetime;
    //! When set, only this adapter is asked to detect the source.
    std::string adapter_id;
    FormatOrText format_id = ImportFormat::UNKNOWN;
    //! Empty means the adapter's own mapping.
    ImportColumnMapping column_mapping;
    ImportTimezoneResolution timezone;
    //! Workflow flags ("require_explicit_timezone", "invalid_row_policy", ...).
    core::Json metadata = empty_metadata();

    //! The metadata text under `key`; "" when absent or not a text.
    [[nodiscard]] std::string metadata_text(std::string_view key) const;
    //! True when the metadata holds `true` under `key`.
    [[nodiscard]] bool metadata_flag(std::string_view key) const;

    [[nodiscard]] core::Json to_dict() const;
};

//! One adapter's claim on a source.
struct ImportFormatDetection {
    std::string adapter_id;
    FormatOrText format_id = ImportFormat::UNKNOWN;
    //! 0 to 1.
    double confidence = 0.0;
    //! Evidence such as "extension", "header", "schema".
    std::vector<std::string> matched_by;
    std::vector<std::string> warnings;
    //! "adapter_priority", "mapping_required", "header_fingerprint", "delimiter", ...
    core::Json metadata = empty_metadata();

    //! The "adapter_priority" of the metadata; absent or empty counts as 0.
    [[nodiscard]] std::int64_t adapter_priority() const noexcept;

    [[nodiscard]] core::Json to_dict() const;
};

//! A read-only look at a source, built from a bounded sample.
//! The preview's warning while no exchange is known; an exchange the user
//! chooses, before the preview or in the confirmation, settles it.
inline constexpr std::string_view EXCHANGE_NOT_INFERRED_WARNING =
    "Exchange could not be inferred and requires confirmation.";

//! How the preview's warning about the sampled rows it cannot import goes on:
//! "3 of the 250 sampled rows cannot be imported (...); the first is row 7: ...".
//! An import that has read every row counts them itself, and its own
//! sentence takes the place of this one.
inline constexpr std::string_view SAMPLED_ROWS_REFUSED_WARNING = " sampled rows cannot be imported (";

struct ImportPreview {
    ImportFormatDetection detection;
    std::string imported_symbol;
    std::string provider_id = "manual_import";
    MarketIdOrText market_id = core::MarketId::UNKNOWN;
    ExchangeIdOrText exchange_id = core::ExchangeId::UNKNOWN;
    DataTypeOrText data_type = AcquisitionDataType::TICK;
    std::string timeframe = "M1";
    std::optional<ImportDateTime> start_datetime;
    std::optional<ImportDateTime> end_datetime;
    //! Rows read for the preview.
    std::optional<std::int64_t> rows;
    //! Source column names in file order.
    std::vector<std::string> columns;
    ImportTimezoneResolution timezone;
    std::vector<std::string> warnings;
    //! "data_shape", "mapped_columns", "sample_rows", ...
    core::Json metadata = empty_metadata();

    [[nodiscard]] core::Json to_dict() const;
};

//! What an adapter hands to the acquisition pipeline.
struct ImportAdapterResult {
    //! Empty leaves the options' provider.
    std::string provider_id;
    //! Empty leaves the options' symbol.
    std::string provider_symbol;
    DataTypeOrText data_type = AcquisitionDataType::TICK;
    std::string timeframe;
    ImportDateTime start_datetime;
    ImportDateTime end_datetime;
    storage::UniversalDataset dataset;
    std::vector<std::filesystem::path> working_files;
    //! Counters; "rows" is the number of records produced.
    core::Json statistics = empty_metadata();
    core::Json metadata = empty_metadata();

    //! The dataset appears by its symbol and record count, not its records.
    [[nodiscard]] core::Json to_dict() const;
};

//! The outcome of one import session.
struct ImportResult {
    ImportSessionStatus status = ImportSessionStatus::PENDING;
    ImportSource source;
    std::optional<ImportFormatDetection> detection;
    std::optional<ImportPreview> preview;
    //! The acquisition job's result in its dict form, when the pipeline ran.
    std::optional<core::Json> acquisition_result;
    bool success = false;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    //! Counters; "error_category" after a failure raised outside the pipeline.
    core::Json statistics = empty_metadata();

    [[nodiscard]] core::Json to_dict() const;
};

}  // namespace tav::providers::imports
