// news/DOZAReader.hpp
//
// Loads and checks news.doza. A full read checks the magic, the blocks, the
// schema, the footer, the logical checksum, the counts and the release index,
// then validates every event; any fault is a DOZADatabaseError with a fixed
// message (file-system faults included, as "Unable to read DOZA database:
// {reason}"), so a damaged or unreadable file is reported, never fatal.
// Reading never repairs anything and caches nothing.
//
// A file in the writer's own canonical layout is read without building its
// whole tree: its small sections are parsed apart and its records scanned
// straight into events; any other file (re-indented, other escapes, keys the
// writer does not write, or damaged) is read through its parsed tree, whose
// answers and messages are the rule for both roads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "news/DOZAFormat.hpp"
#include "news/NewsModels.hpp"

namespace tav::news {

struct DOZAValidationResult {
    bool passed = false;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

//! A loaded database file.
struct DOZADatabase {
    std::filesystem::path path;
    //! The metadata object as stored.
    core::Json metadata;
    //! In record order.
    std::vector<NormalizedNewsEvent> events;
    //! The index object as stored.
    core::Json event_index;
    //! The footer's logical SHA-256.
    std::string checksum;

    //! The scheduled events in supported currencies as runtime events, by time (ties in
    //! record order).
    [[nodiscard]] std::vector<NewsEvent> to_runtime_events() const;
};

class DOZAReader {
public:
    //! The whole file, checked. Throws DOZADatabaseError (UnsupportedDOZASchemaError for
    //! a schema or feature this reader does not support).
    [[nodiscard]] DOZADatabase read(const std::filesystem::path& source) const;
    //! The runtime events of the whole file (DOZADatabase::to_runtime_events), after every
    //! check `read` makes and with its errors; what a replay loads. The index and the
    //! providers' raw fields are checked, not kept.
    [[nodiscard]] std::vector<NewsEvent> read_runtime_events(const std::filesystem::path& source) const;
    //! The metadata object, after the checks that do not need the records.
    [[nodiscard]] core::Json read_metadata(const std::filesystem::path& source) const;
    //! A full read that reports instead of throwing.
    [[nodiscard]] DOZAValidationResult validate(const std::filesystem::path& source) const;
};

//! The status of an installed database from its metadata object; `validation_status`
//! defaults to the metadata's, else "unknown".
[[nodiscard]] DatabaseInfo database_info_from_metadata(const std::filesystem::path& path, const core::Json& metadata,
                                                       const std::optional<std::string>& validation_status = {});

}  // namespace tav::news
