// challenge/ChallengePersistence.cpp
#include "challenge/ChallengePersistence.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "challenge/StoredValues.hpp"
#include "core/AtomicFile.hpp"
#include "core/StaleTemporaries.hpp"

namespace tav::challenge {
namespace {

namespace fs = std::filesystem;

const core::JsonReadOptions& strict_reading() {
    static const core::JsonReadOptions options{.refuse_duplicate_keys = false, .allow_nan = false};
    return options;
}

std::string document_text(const core::Json& payload) {
    core::JsonStyle style = core::JsonStyle::indented(2);
    style.allow_nan = false;
    style.final_newline = true;
    return core::dump_json(payload, style);
}

// Every challenge file and its backup: exclusive owner-only temporary file,
// file and folder synced.
core::AtomicFileOptions durable() {
    return core::AtomicFileOptions{}.with_sync(true).with_exclusive(true).with_file_mode(0600);
}

//! The bytes of an existing file, or nullopt when there is none. Throws core::OsError.
std::optional<std::string> read_bytes(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    if (error) {
        throw core::OsError("Could not read '" + path.string() + "': " + error.message());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw core::OsError("Could not open '" + path.string() + "'");
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw core::OsError("Could not read '" + path.string() + "'");
    }
    return bytes;
}

bool backup_readable(const fs::path& path) {
    try {
        const auto bytes = read_bytes(backup_path(path));
        return bytes && core::parse_json(*bytes, strict_reading()).is_object();
    } catch (const std::exception&) {
        return false;
    }
}

// Reads `path` as a JSON object; also hands back its bytes for the backup copy.
std::optional<core::Json> read_document(const fs::path& path, std::string* bytes_out) {
    std::optional<std::string> bytes;
    core::Json value;
    try {
        bytes = read_bytes(path);
        if (!bytes) {
            return std::nullopt;
        }
        value = core::parse_json(*bytes, strict_reading());
    } catch (const std::exception& error) {
        throw corrupted_document(path, error.what());
    }
    if (!value.is_object()) {
        throw corrupted_document(path, "top-level JSON value must be an object");
    }
    if (bytes_out != nullptr) {
        *bytes_out = std::move(*bytes);
    }
    return value;
}

[[noreturn]] void throw_persist_failure(const fs::path& path, const std::exception& error) {
    throw ChallengePersistenceError("Could not safely persist challenge data at " + path.string() + ": " +
                                        error.what(),
                                    path);
}

void create_folder(const fs::path& path) {
    const fs::path folder = path.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder);
    }
}

}  // namespace

fs::path backup_path(const fs::path& path) {
    fs::path out = path;
    out += ".bak";
    return out;
}

std::optional<core::Json> read_json_document(const fs::path& path) { return read_document(path, nullptr); }

ChallengePersistenceCorruptedError corrupted_document(const fs::path& path, const std::string& detail) {
    return ChallengePersistenceCorruptedError(path, backup_path(path), backup_readable(path), detail);
}

void require_storage_version(const core::Json& document, std::string_view kind, const fs::path& path) {
    const core::Json* version = core::find_key(document, "version");
    if (version != nullptr && !(version->is_number() && version->get<double>() == 1.0)) {
        throw ChallengePersistenceError("Unsupported challenge-" + std::string(kind) + " persistence version " +
                                            quoted_value(*version) + " at " + path.string() + ".",
                                        path);
    }
}

const core::Json* stored_object_list(const core::Json& document, std::string_view key, const fs::path& path) {
    const core::Json* list = core::find_key(document, key);
    if (list != nullptr &&
        (!list->is_array() || !std::ranges::all_of(*list, [](const core::Json& item) { return item.is_object(); }))) {
        throw corrupted_document(path, "'" + std::string(key) + "' must be a list of objects");
    }
    return list;
}

void atomic_write_json(const fs::path& path, const core::Json& payload, bool maintain_backup) {
    try {
        const std::string text = document_text(payload);
        create_folder(path);
        // Runs once the new text is synced in its temporary file, just before it replaces the primary.
        const auto keep_previous = [&path, maintain_backup](const fs::path&) {
            std::string previous;
            if (read_document(path, &previous) && maintain_backup) {
                core::publish_text_atomically(backup_path(path), previous, durable());
            }
        };
        core::publish_text_atomically(path, text, durable().with_validator(keep_previous));
    } catch (const ChallengePersistenceError&) {
        throw;
    } catch (const std::exception& error) {
        throw_persist_failure(path, error);
    }
}

void remove_stale_temporaries(const fs::path& path) {
    const std::string file = path.filename().string();
    const std::string backup = backup_path(path).filename().string();
    (void)core::remove_stale_temporaries(path.parent_path().empty() ? fs::path(".") : path.parent_path(),
                                         durable().temp_name,
                                         [&](std::string_view of) { return of == file || of == backup; });
}

core::Json recover_json_backup(const fs::path& path) {
    const fs::path backup = backup_path(path);
    core::Json recovered;
    try {
        const auto bytes = read_bytes(backup);
        if (!bytes) {
            throw core::FileNotFoundError("No such file: '" + backup.string() + "'");
        }
        recovered = core::parse_json(*bytes, strict_reading());
    } catch (const std::exception& error) {
        throw ChallengePersistenceError(
            "No valid challenge backup can be recovered from " + backup.string() + ": " + error.what(), path);
    }
    if (!recovered.is_object()) {
        throw ChallengePersistenceError("Challenge backup at " + backup.string() + " is not a JSON object.", path);
    }
    // The recovered text is written and synced first; only then is the damaged
    // primary set aside and replaced, so a failed write leaves the primary as it was.
    try {
        const std::string text = document_text(recovered);
        create_folder(path);
        fs::path corrupt = path;
        corrupt += ".corrupt";
        bool set_aside = false;
        const auto set_aside_primary = [&](const fs::path&) {
            if (fs::exists(fs::symlink_status(path))) {
                fs::rename(path, corrupt);
                set_aside = true;
            }
        };
        try {
            core::publish_text_atomically(path, text, durable().with_validator(set_aside_primary));
        } catch (...) {
            // The recovered text did not take the primary's place: put the damaged primary back.
            std::error_code ignored;
            if (set_aside && !fs::exists(fs::symlink_status(path))) {
                fs::rename(corrupt, path, ignored);
            }
            throw;
        }
    } catch (const std::exception& error) {
        throw_persist_failure(path, error);
    }
    return recovered;
}

}  // namespace tav::challenge
