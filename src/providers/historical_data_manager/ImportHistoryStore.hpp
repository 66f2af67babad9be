// providers/historical_data_manager/ImportHistoryStore.hpp
//
// The import history kept in the workspace: every import run and every
// source refused before it could start, oldest first, in one JSON file of the
// Config folder ("import_history.json"), replaced atomically on each change.
// A run is kept by what the Imports tab and the execution history show of it
// (source, options, status, warnings, errors, counters, adapter); the records
// and previews themselves are not.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "core/AtomicFile.hpp"
#include "core/Json.hpp"
#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"

namespace tav::providers {

class ImportHistoryStore {
public:
    static constexpr const char* FILE_NAME = "import_history.json";
    static constexpr std::int64_t FILE_VERSION = 1;
    //! The newest runs kept; older ones are dropped when the file is written.
    static constexpr std::size_t MAX_RECORDS = 1000;

    explicit ImportHistoryStore(std::filesystem::path path) : path_(std::move(path)) {}

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    //! Writes the newest MAX_RECORDS records atomically (folder created when missing).
    void save(const std::vector<ImportRequestRecord>& records) const;
    //! No file: no records. A damaged file or one of another version throws
    //! core::ValueError "Saved import history is invalid and was not loaded.".
    [[nodiscard]] std::vector<ImportRequestRecord> load() const;
    //! Removes the temporary files of saves a killed process left beside the
    //! file (".import_history.json.<process id>.tmp"); returns how many.
    std::size_t remove_stale_temporaries() const;

private:
    [[nodiscard]] static core::TempNameScheme temp_name_scheme();

    std::filesystem::path path_;
};

//! The saved form of one record, and back (core::Error for anything malformed).
[[nodiscard]] core::Json import_record_to_json(const ImportRequestRecord& record);
[[nodiscard]] ImportRequestRecord import_record_from_json(const core::Json& object);

}  // namespace tav::providers
