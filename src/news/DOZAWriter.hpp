// news/DOZAWriter.hpp
//
// Writes news.doza from normalised events: a whole new database (write) or
// the events merged by release id into the installed one (update). A batch
// that fails validation is refused before anything is written. The file is
// published atomically and durably: the new bytes go to a hidden temporary
// file in the same folder, which is synced, read back in full and only then
// renamed over the database (its folder synced after), so the installed file
// is only ever replaced by a complete, readable one, and a failed write
// leaves it and no temporary file behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/UtcTime.hpp"
#include "news/DOZAFormat.hpp"
#include "news/NewsModels.hpp"

namespace tav::news {

//! Where a writer takes database identities and times from; the defaults are a random
//! UUID and the system clock. Tests inject fixed ones to pin the bytes of a file.
struct DOZAWriterSources {
    std::function<std::string()> new_uuid;
    std::function<core::UtcTime()> now;
};

class DOZAWriter {
public:
    explicit DOZAWriter(std::string generator_version = std::string(DOZA_GENERATOR_VERSION),
                        DOZAWriterSources sources = {});

    //! A path with the extension ".doza" (any case) is the file itself; any other path is
    //! a folder holding "news.doza".
    [[nodiscard]] static std::filesystem::path database_file_for(const std::filesystem::path& database_path);
    //! Removes the temporary files that writes of the database at
    //! `database_path` (as database_file_for reads it) left when their process
    //! was killed; returns how many. For the program's start.
    static std::size_t remove_stale_temporaries(const std::filesystem::path& database_path);

    //! A new database of exactly these events, replacing any file there. Throws
    //! DOZADatabaseError "Normalized events failed DOZA validation: {codes}" (nothing
    //! written) and the file system's errors as they are.
    DatabaseInfo write(std::span<const NormalizedNewsEvent> events, const std::filesystem::path& destination,
                       const std::optional<std::string>& provider = {},
                       const std::optional<std::string>& provider_version = {},
                       const std::string& retrieval_mode = "manual_import") const;
    //! As write, for a batch that has just passed NormalizedNewsEventValidator::validate_many
    //! exactly as given: the batch is not validated a second time.
    DatabaseInfo write_validated(std::span<const NormalizedNewsEvent> events, const std::filesystem::path& destination,
                                 const std::optional<std::string>& provider = {},
                                 const std::optional<std::string>& provider_version = {},
                                 const std::string& retrieval_mode = "manual_import") const;

    //! Merges the events into the database, keeping its identity and creation time: an
    //! incoming event replaces the stored one with its release id, or else the stored one
    //! with its event id (a newer release of it); others are appended. Writes a new one
    //! when there is none. Throws the reader's errors for a damaged file and the
    //! validation error of write, changing nothing.
    DatabaseInfo update(std::span<const NormalizedNewsEvent> events, const std::filesystem::path& destination,
                        const std::optional<std::string>& provider = {},
                        const std::optional<std::string>& provider_version = {}) const;

    //! The installed database's status; a file that fails its checks (or cannot be read)
    //! gives the status "failed", never an error.
    [[nodiscard]] DatabaseInfo prepare_database_info(const std::filesystem::path& database_path) const;

    //! The status a database of these events would have, before anything is written.
    [[nodiscard]] DatabaseInfo preview_database_info(std::span<const NewsEvent> events,
                                                     const std::filesystem::path& database_path) const;
    [[nodiscard]] DatabaseInfo preview_database_info(std::span<const NormalizedNewsEvent> events,
                                                     const std::filesystem::path& database_path) const;

    [[nodiscard]] static std::string_view storage_format() noexcept { return DOZA_FORMAT_FAMILY; }

private:
    struct Identity {
        std::string uuid;
        core::UtcTime created;
        core::UtcTime updated;
    };

    DatabaseInfo publish(std::span<const NormalizedNewsEvent> events, const std::filesystem::path& file,
                         const Identity& identity, const std::optional<std::string>& provider,
                         const std::optional<std::string>& provider_version,
                         const std::string& retrieval_mode) const;

    std::string generator_version_;
    DOZAWriterSources sources_;
};

//! A database file's bytes and the metadata object within them.
struct DOZAPayload {
    std::string bytes;
    core::Json metadata;
};

//! The file of events in event order (exposed for benchmarks and tests).
[[nodiscard]] DOZAPayload build_doza_payload(std::span<const NormalizedNewsEvent> events, const std::string& uuid,
                                             core::UtcTime created, core::UtcTime updated,
                                             const std::optional<std::string>& provider,
                                             const std::optional<std::string>& provider_version,
                                             const std::string& retrieval_mode,
                                             const std::string& generator_version);

}  // namespace tav::news
