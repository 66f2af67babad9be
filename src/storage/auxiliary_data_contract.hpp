// storage/auxiliary_data_contract.hpp
//
// What a dataset really holds, as opposed to the timeframe its provider
// request carried: Dukascopy tick downloads are requested as "M1" and yield
// ticks. That "semantic resolution" is "Tick" for tick data and the provider's
// timeframe otherwise. The catalogue reads it from VAZA metadata (with a bridge
// for containers written before the metadata carried it), and the conversion
// pack preparation checks its tick source against the one fixed contract below
// before it looks for, or downloads, a container.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "storage/RecordSchema.hpp"

namespace tav::storage {

inline constexpr std::string_view TICK_SEMANTIC_RESOLUTION = "Tick";

//! "Tick" when `data_type` is TICK, otherwise the provider timeframe trimmed
//! ("" when absent). A text is looked up by exact value ("TICK" is no record
//! type): ValueError "'{text}' is not a valid UniversalRecordType".
[[nodiscard]] std::string semantic_resolution(const RecordTypeValue& data_type,
                                              std::optional<std::string_view> provider_timeframe = std::nullopt);

//! What a tick source for currency conversion must be.
struct AuxiliaryTickContract {
    UniversalRecordType data_type = UniversalRecordType::TICK;
    std::string provider_timeframe = "M1";
    std::string expected_output_resolution = "Tick";
    std::string artifact_selector = "tick_vaza";
    //! The resolution the conversion-pack builder expects.
    std::string consumer_resolution = "Tick";

    //! Nothing when the contract holds; ValueError "Auxiliary conversion source
    //! contract mismatch: source=...; differences: ..." listing every
    //! difference otherwise.
    void validate(std::string_view source_symbol) const;

    friend bool operator==(const AuxiliaryTickContract&, const AuxiliaryTickContract&) = default;
};

//! The only contract the system uses: every default.
inline const AuxiliaryTickContract DUKASCOPY_AUXILIARY_TICK_CONTRACT{};

//! The semantic resolution of a VAZA container from its metadata and path;
//! possibly "". In order: "semantic_resolution" (trimmed, case kept); the
//! resolution of "data_type" (trimmed, lower-cased) with "provider_timeframe"
//! or "timeframe"; "Tick" for a "*_ticks.vaza" file with ticks; "timeframe".
//! ValueError for a data type that is no record type, or a
//! "total_tick_count" that is not a whole number.
[[nodiscard]] std::string vaza_semantic_resolution(const core::Json& metadata, const std::filesystem::path& path);

//! A metadata entry as text: "" when absent or null, a string as it is, any
//! other value in its JSON form.
[[nodiscard]] std::string metadata_text(const core::Json& metadata, std::string_view key);

//! A metadata entry as a whole number: 0 when absent, null or blank; a JSON
//! integer, an integral float or a text of digits (optionally signed) as its
//! value. ValueError "VAZA metadata \"{key}\" is not a whole number: {value}"
//! for anything else.
[[nodiscard]] std::int64_t metadata_whole_number(const core::Json& metadata, std::string_view key);

}  // namespace tav::storage
