// storage/ovt_binary_storage.hpp
//
// The VAZA tick container module: its writer and reader (included here) and
// the two checks every publisher and the launch check run on a container.
//
// - validate_vaza_publication: the full check run on a temporary file before
//   it replaces the published one. Reads every chunk, one at a time, and
//   raises OVTBinaryFormatError at the first violation.
// - inspect_vaza_replay_capability: a bounded health check (header, metadata,
//   index, first and last chunk) that never raises.
// - publish_vaza: the one way a container is published. Write the
//   destination name plus ".part" ("<stem>.merge_tmp.vaza" for merges), close,
//   validate outside the lock, then rename it over the destination inside the
//   dataset source coordinator's exclusive commit of that file. The file is
//   synced before the rename and its folder after it, so a power cut leaves
//   the old container or the whole new one, never an empty or partial file.
//
// Both checks are symbol-neutral; an empty expected symbol or provider skips
// its comparison. Symbols compare trimmed and upper-cased, providers trimmed
// and case-folded (ASCII).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/AtomicFile.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryFormatError.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/OVTBinaryWriter.hpp"
#include "storage/VAZADatasetCapability.hpp"

namespace tav::storage {

//! What a passed publication validation found.
struct VAZAPublicationSummary {
    std::int64_t header_tick_count = 0;
    std::int64_t metadata_tick_count = 0;
    //! Ticks actually decoded.
    std::int64_t actual_tick_count = 0;
    std::int64_t index_count = 0;
    //! Trimmed, upper case.
    std::string symbol;
    //! Trimmed.
    std::string provider;
    //! The envelope as ISO 8601 text ("+00:00").
    std::string start_timestamp;
    std::string end_timestamp;

    friend bool operator==(const VAZAPublicationSummary&, const VAZAPublicationSummary&) = default;
};

//! Re-opens the container at `path`, reads every chunk, and checks counts,
//! index order, identity and coverage metadata in a fixed order, raising
//! OVTBinaryFormatError at the first violation. The reader's own errors
//! (FileNotFoundError, VAZAMetadataReadError, OsError) propagate.
//! Prices, spreads and the order of times inside a chunk are not examined.
VAZAPublicationSummary validate_vaza_publication(const std::filesystem::path& path,
                                                 std::optional<std::string_view> expected_symbol = std::nullopt,
                                                 std::optional<std::string_view> expected_provider = std::nullopt);

//! The replay health of the container at `path`; never raises (an allocation
//! failure too becomes the error "VAZA could not be decoded.").
[[nodiscard]] VAZADatasetCapability inspect_vaza_replay_capability(
    const std::filesystem::path& path, std::optional<std::string_view> expected_symbol = std::nullopt,
    std::optional<std::string_view> expected_provider = std::nullopt) noexcept;

//! The temporary name a publication writes.
enum class VAZATempName {
    PART,       //!< "EURUSD_ticks.vaza" -> "EURUSD_ticks.vaza.part"
    MERGE_TMP,  //!< "EURUSD_ticks.vaza" -> "EURUSD_ticks.merge_tmp.vaza"
};

//! The temporary file of `destination` under `scheme`, beside it.
[[nodiscard]] std::filesystem::path vaza_temp_path(const std::filesystem::path& destination,
                                                   VAZATempName scheme = VAZATempName::PART);
//! The same names as a scheme of the atomic publish. A ".part" is told apart
//! from the containers beside it; a merge's temporary is not, being cleaned up
//! at start by the download orchestration's own rule.
[[nodiscard]] core::TempNameScheme vaza_temp_name_scheme(VAZATempName scheme);

struct VAZAPublishOptions {
    std::uint32_t chunk_size = vaza::DEFAULT_CHUNK_SIZE;
    VAZATempName temp_name = VAZATempName::PART;
    std::optional<std::string> expected_symbol;
    std::optional<std::string> expected_provider;
    //! Whose exclusive commit guards the replace; nullptr means the
    //! process-wide dataset_source_coordinator().
    DatasetSourceCoordinator* coordinator = nullptr;
};

//! What a publication did.
struct VAZAPublication {
    VAZAPublicationSummary summary;
    //! The destination's publication generation after the replace.
    std::int64_t source_generation = 0;
};

//! Writes a container through `write` (handed an open writer over the
//! temporary file), validates it and replaces `destination` atomically under
//! the exclusive commit. Any failure (of `write`, the validation, the commit or
//! the rename) removes the temporary file, leaves `destination` untouched and
//! propagates. Missing parent folders are created, as the writer does.
VAZAPublication publish_vaza(const std::filesystem::path& destination, const core::Json& metadata,
                             const std::function<void(OVTBinaryWriter&)>& write,
                             const VAZAPublishOptions& options = {});

}  // namespace tav::storage
