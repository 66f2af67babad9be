// challenge/ChallengePersistence.hpp
//
// How the challenge files are read and written. A write never leaves a
// half-written document: the new text goes to a hidden temporary file in the
// same folder (created exclusively, owner-only, synced), the previous
// document is copied byte for byte to "<name>.bak" the same way, and only then
// is the temporary file renamed over the document and the folder synced. A
// primary that does not read as a JSON object is never overwritten: the
// caller must recover from the backup explicitly, which sets the damaged
// document aside as "<name>.corrupt".
//
// Text form: 2-space indent, "," at line ends, ASCII only (\u escapes),
// shortest round-trip floats, "\n" line ends and one "\n" at the end. NaN and
// infinities are refused on write and on read: they are not JSON.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "challenge/ChallengeErrors.hpp"
#include "core/Json.hpp"

namespace tav::challenge {

//! Builds a repository over its file without reading it: the caller loads it
//! and decides what a file that cannot be read means.
struct DeferredLoad {
    explicit DeferredLoad() = default;
};

//! "<path>.bak".
[[nodiscard]] std::filesystem::path backup_path(const std::filesystem::path& path);

//! The document as a JSON object, or nullopt when the file does not exist.
//! Throws ChallengePersistenceCorruptedError for a file that cannot be read,
//! is not JSON or whose top-level value is not an object.
[[nodiscard]] std::optional<core::Json> read_json_document(const std::filesystem::path& path);

//! The corrupted-document error for `path` with `detail`, testing the backup now (not thrown).
[[nodiscard]] ChallengePersistenceCorruptedError corrupted_document(const std::filesystem::path& path,
                                                                    const std::string& detail);

//! Checks that a repository document's "version" is absent or the number 1.
//! Throws ChallengePersistenceError "Unsupported challenge-<kind> persistence
//! version <value> at <path>." (a text value in quotes: "1" is refused).
void require_storage_version(const core::Json& document, std::string_view kind, const std::filesystem::path& path);

//! The array of objects under `key`, or nullptr when absent. Throws the
//! corrupted error "'<key>' must be a list of objects" otherwise.
[[nodiscard]] const core::Json* stored_object_list(const core::Json& document, std::string_view key,
                                                   const std::filesystem::path& path);

//! Replaces `path` with `payload` (a JSON object), keeping the previous
//! document as the backup when `maintain_backup`. Throws the corrupted error
//! of a damaged primary (nothing written) and ChallengePersistenceError
//! "Could not safely persist challenge data at {path}: {error}" for any other
//! failure, a non-finite number included.
void atomic_write_json(const std::filesystem::path& path, const core::Json& payload, bool maintain_backup = true);

//! Removes the temporary files that writes of `path` and of its backup left
//! when their process was killed.
void remove_stale_temporaries(const std::filesystem::path& path);

//! Replaces the primary by the backup's content (rewritten in the text form)
//! and returns it; the primary is set aside as "<path>.corrupt" only once the
//! recovered text is safely on disk, and the backup stays as it was. Throws
//! ChallengePersistenceError "No valid challenge backup can be recovered from
//! {backup}: {error}" or "Challenge backup at {backup} is not a JSON object."
//! when the backup is unusable (nothing changed), and the write error above.
core::Json recover_json_backup(const std::filesystem::path& path);

}  // namespace tav::challenge
