// setup/SessionManager.cpp
#include "setup/SessionManager.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <system_error>
#include <typeinfo>
#include <vector>

#include <fmt/format.h>

#include "core/AtomicFile.hpp"
#include "core/CsvReader.hpp"
#include "core/JsonFragments.hpp"
#include "core/JsonReaders.hpp"
#include "core/StaleTemporaries.hpp"
#include "setup/SavedSimulationRecords.hpp"
#include "setup/dataset_fingerprint.hpp"
#include "setup/simulation_schema_rules.hpp"
#include "storage/UserDataManager.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using core::Json;

std::string type_name_of(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    return name;
}

// Nesting depth of a value tree, measured without recursion and stopping as
// soon as it exceeds `limit` (the depth of the top value is 0).
bool deeper_than(const Json& root, int limit) {
    struct Frame {
        const Json* value;
        int depth;
    };
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        if (frame.depth > limit) {
            return true;
        }
        if (frame.value->is_structured()) {
            for (const Json& child : *frame.value) {
                stack.push_back({&child, frame.depth + 1});
            }
        }
    }
    return false;
}

[[noreturn]] void throw_too_large_tree(std::string_view what = "document holds more values than a simulation can") {
    SimulationValidationResult result(
        std::vector<SimulationValidationIssue>{{std::string(issue_codes::RESOURCE_LIMIT), "$", std::string(what)}});
    const std::string message = "Simulation exceeds safe restore limits. " + result.summary();
    throw SimulationResourceLimitError(message, std::move(result));
}

[[noreturn]] void throw_too_wide_object() {
    throw_too_large_tree(fmt::format("an object holds more than {} members", MAX_OBJECT_MEMBERS));
}

// As the validator names an array beyond its count limit.
[[noreturn]] void throw_too_long_array(const core::JsonTooLongError& error) {
    SimulationValidationResult result(std::vector<SimulationValidationIssue>{
        {std::string(issue_codes::RESOURCE_LIMIT), error.key(),
         "contains more than " + schema_rules::grouped(error.limit()) + " items"}});
    const std::string message = "Simulation exceeds safe restore limits. " + result.summary();
    throw SimulationResourceLimitError(message, std::move(result));
}

// The tree budget of a file of `file_bytes` under the load limit `file_limit`.
std::size_t tree_budget(std::size_t file_bytes, std::size_t file_limit) {
    const std::size_t floor = std::min(MIN_TREE_BYTES, TREE_BYTES_PER_FILE_BYTE * file_limit);
    return std::max(floor, TREE_BYTES_PER_FILE_BYTE * file_bytes);
}

// Gives the heap a refused load freed back to the system: a hostile file's
// tree leaves its pages behind in the allocator otherwise.
void return_freed_memory() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

[[noreturn]] void throw_too_deep() {
    SimulationValidationResult result(std::vector<SimulationValidationIssue>{
        {std::string(issue_codes::RESOURCE_LIMIT), "$", fmt::format("nesting exceeds {} levels", MAX_NESTING_DEPTH)}});
    const std::string message = "Simulation exceeds safe restore limits. " + result.summary();
    throw SimulationResourceLimitError(message, std::move(result));
}

// The saved layout: UTF-8 as is, two-space indent, non-finite numbers refused.
core::JsonStyle save_style() {
    core::JsonStyle style = core::JsonStyle::indented(2);
    style.ensure_ascii = false;
    style.allow_nan = false;
    return style;
}

[[noreturn]] void throw_unserializable(const core::Error& error) {
    throw SimulationSerializationError(std::string("Simulation state cannot be serialized safely: ") + error.what());
}

// "64 MiB", "2 GiB".
std::string byte_limit_text(std::size_t bytes) {
    constexpr std::size_t MIB = std::size_t{1} << 20;
    constexpr std::size_t GIB = std::size_t{1} << 30;
    if (bytes % GIB == 0) return fmt::format("{} GiB", bytes / GIB);
    if (bytes % MIB == 0) return fmt::format("{} MiB", bytes / MIB);
    return fmt::format("{} bytes", bytes);
}

[[noreturn]] void throw_save_too_large(std::size_t limit) {
    throw SimulationResourceLimitError(
        fmt::format("Simulation document exceeds the {} save limit.", byte_limit_text(limit)));
}

[[noreturn]] void throw_load_too_large(std::size_t limit) {
    throw SimulationResourceLimitError(
        fmt::format("Simulation document exceeds the {} restore limit.", byte_limit_text(limit)));
}

// Pieces of the encoded text handed to the file at once.
constexpr std::size_t SAVE_PIECE_BYTES = std::size_t{1} << 20;

// Encodes without writing; throws as create_snapshot does for a document that
// cannot be encoded or encodes above the limit.
std::size_t encoded_size_within_limit(const Json& state, const core::JsonStyle& style, std::size_t limit) {
    std::size_t size = 0;
    try {
        core::write_json(state, [&](std::string_view piece) { size += piece.size(); }, style, SAVE_PIECE_BYTES);
    } catch (const core::Error& error) {
        throw_unserializable(error);
    }
    if (size > limit) {
        throw_save_too_large(limit);
    }
    return size;
}

// Encodes `state` into `out` piece by piece. The refusals of create_snapshot
// come first: beyond the limit nothing more is written, and a failed write
// stops the writing; in both cases the encoding runs to its end, then the
// encoding error, the size, or the write error is thrown, in that order.
void stream_encoded(const Json& state, const core::JsonStyle& style, std::size_t limit, core::FileWriter& out) {
    std::size_t size = 0;
    std::exception_ptr write_failure;
    const core::JsonPieceSink sink = [&](std::string_view piece) {
        size += piece.size();
        if (write_failure || size > limit) {
            return;
        }
        try {
            out.write(piece);
        } catch (const core::OsError&) {
            write_failure = std::current_exception();
        }
    };
    try {
        core::write_json(state, sink, style, SAVE_PIECE_BYTES);
    } catch (const core::Error& error) {
        throw_unserializable(error);
    }
    if (size > limit) {
        throw_save_too_large(limit);
    }
    if (write_failure) {
        std::rethrow_exception(write_failure);
    }
}

// The errno value a system error code stands for, 0 for another kind of code.
int errno_of(const std::error_code& code) noexcept {
    return code.category() == std::generic_category() || code.category() == std::system_category() ? code.value()
                                                                                                      : 0;
}

// Publishes the file at `path` as it is to `backup`, when there is one, in
// blocks rather than whole.
void copy_previous_save(const fs::path& path, const fs::path& backup) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw core::OsError(fmt::format("Could not read '{}': {}", path.string(), std::strerror(errno)));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    core::publish_atomically(
        backup,
        [&](core::FileWriter& out) {
            std::vector<char> buffer(std::size_t{1} << 20);
            for (;;) {
                const ssize_t got = ::read(fd, buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got < 0) {
                    throw core::OsError(fmt::format("Could not read '{}': {}", path.string(), std::strerror(errno)));
                }
                if (got == 0) {
                    break;
                }
                out.write(buffer.data(), static_cast<std::size_t>(got));
            }
        },
        core::AtomicFileOptions{}.with_sync(true));
}

bool json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

//! The digits at the front of `text`, taken off it; empty when there are none.
std::string_view take_digits(std::string_view& text) {
    std::size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

// "... at line L, column C[: message]" from the JSON reader, rephrased as
// "line L, column C: message". The first "at line" followed by the whole
// location (and nothing or a colon after it) is the one taken. Read by hand:
// the message can quote a token of any length.
std::string parser_location_and_message(std::string_view detail) {
    constexpr std::string_view AT_LINE = "at line ";
    constexpr std::string_view COLUMN = ", column ";
    for (std::size_t at = detail.find(AT_LINE); at != std::string_view::npos; at = detail.find(AT_LINE, at + 1)) {
        std::string_view rest = detail.substr(at + AT_LINE.size());
        const std::string_view line = take_digits(rest);
        if (line.empty() || !rest.starts_with(COLUMN)) continue;
        rest.remove_prefix(COLUMN.size());
        const std::string_view column = take_digits(rest);
        if (column.empty() || (!rest.empty() && rest.front() != ':')) continue;
        std::string_view message;
        if (rest.empty()) {
            message = detail.substr(0, at);
            while (!message.empty() && json_space(message.back())) message.remove_suffix(1);
        } else {
            message = rest.substr(1);
            while (!message.empty() && json_space(message.front())) message.remove_prefix(1);
        }
        // The reader counts a position just after a line break as column 0.
        return fmt::format("line {}, column {}: {}", line, column == "0" ? std::string_view("1") : column, message);
    }
    return "line 1, column 1: " + std::string(detail);
}

// Bytes of the mapped text the reader passes between two hand-backs of its pages.
constexpr std::size_t LOAD_TEXT_RELEASE_BYTES = std::size_t{1} << 20;

// The file's bytes, mapped; a file that grew past the limit since it was
// measured is refused as one measured above it.
core::MappedFile map_simulation_file(const fs::path& path, std::size_t limit) {
    core::MappedFile file;
    try {
        file = core::MappedFile(path);
    } catch (const core::OsError& error) {
        // "Cannot read <path>: <reason>" from the mapping: the reason is what is told.
        std::string_view reason = error.what();
        const std::string prefix = "Cannot read " + path.string() + ": ";
        if (reason.starts_with(prefix)) {
            reason.remove_prefix(prefix.size());
        }
        throw SimulationIOError(fmt::format("I/O failure while loading simulation at {}: {}", path.string(), reason));
    }
    if (file.size() > limit) {
        throw_load_too_large(limit);
    }
    return file;
}

std::string text_member(const Json& state, std::string_view key) {
    const Json* value = core::find_key(state, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string default_name(std::string_view symbol, core::LocalTime timestamp, std::string_view fallback,
                         std::string_view suffix) {
    std::string clean;
    for (const char c : symbol) {
        if (c != '/' && c != '\\') {
            clean.push_back(c);
        }
    }
    if (clean.empty()) {
        clean = fallback;
    }
    const auto day = std::chrono::floor<std::chrono::days>(timestamp);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{std::chrono::floor<std::chrono::minutes>(timestamp - day)};
    return fmt::format("{}_{:04}-{:02}-{:02}_{:02}{:02}{}", clean, static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), suffix);
}

}  // namespace

// One pass, so the parser never sees text nested deeper than its ceiling.
SimulationTextProblem scan_simulation_text(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            if (in_string) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    in_string = false;
                }
            } else if (c == '"') {
                in_string = true;
            } else if (c == '[' || c == '{') {
                if (++depth > MAX_PARSE_NESTING_DEPTH) {
                    return SimulationTextProblem::TOO_DEEP;
                }
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            ++i;
            continue;
        }
        escaped = false;
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return SimulationTextProblem::INVALID_UTF8;
        }
        if (i + length > size || bytes[i + 1] < low || bytes[i + 1] > high) {
            return SimulationTextProblem::INVALID_UTF8;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return SimulationTextProblem::INVALID_UTF8;
            }
        }
        i += length;
    }
    return SimulationTextProblem::NONE;
}

fs::path simulation_backup_path(const fs::path& path) {
    fs::path backup = path;
    backup.replace_filename(path.filename().string() + ".bak");
    return backup;
}

DatasetPathResolver workspace_dataset_resolver(const storage::UserDataManager& user_data) {
    return [user_data](std::string_view saved_path) -> std::string {
        std::string resolved = user_data.resolve_portable_path(saved_path);
        if (resolved.empty() || !saved_path.starts_with(storage::PORTABLE_PATH_PREFIX)) {
            return resolved;
        }
        // The text stayed inside the workspace; the file it reaches must too,
        // links followed.
        std::error_code ec;
        const fs::path root = fs::weakly_canonical(user_data.get_workspace_directory(), ec);
        if (ec) {
            return {};
        }
        const fs::path target = fs::weakly_canonical(resolved, ec);
        if (ec) {
            return {};
        }
        const fs::path relative = target.lexically_relative(root);
        if (relative.empty() || *relative.begin() == "..") {
            return {};
        }
        return target.string();
    };
}

SessionManager::SessionManager(std::optional<fs::path> sessions_directory,
                               std::shared_ptr<const SimulationSchemaValidator> validator,
                               std::size_t file_byte_limit)
    : sessions_directory_(std::move(sessions_directory)),
      validator_(validator ? std::move(validator) : std::make_shared<const SimulationSchemaValidator>()),
      file_byte_limit_(file_byte_limit) {
    if (sessions_directory_) {
        // What saves killed midway left: their temporary files and their
        // backups'. The folder is the user's too: the temporaries of anything
        // that is not a saved simulation (a JSON file) or its backup stay.
        (void)core::remove_stale_temporaries(*sessions_directory_, core::temp_names::hidden_unique(),
                                             [](std::string_view destination) {
                                                 return destination.ends_with(".json") ||
                                                        destination.ends_with(".json.bak");
                                             });
    }
}

SimulationValidationResult SessionManager::validate_state(const Json& state) const {
    return validator_->validate(state);
}

const Json& SessionManager::require_valid_state(const Json& state) const {
    SimulationValidationResult result = validate_state(state);
    if (!result.is_valid()) {
        throw_validation_error(std::move(result));
    }
    return state;
}

const Json& SessionManager::require_valid_state(const ValidatedSimulationDocument& document) const {
    if (document.validated_by(*validator_)) {
        return document.json();
    }
    return require_valid_state(document.json());
}

SimulationSaveSnapshot SessionManager::create_snapshot(const Json& state) const {
    // Copying is recursive; a tree deeper than any valid document is refused first.
    if (deeper_than(state, MAX_PARSE_NESTING_DEPTH)) {
        throw_too_deep();
    }
    SimulationSaveSnapshot snapshot;
    try {
        snapshot.payload = state;
    } catch (const std::exception& error) {
        throw SimulationSerializationError("Simulation state could not be detached safely: " + type_name_of(error));
    }
    (void)require_valid_state(snapshot.payload);
    try {
        snapshot.encoded = core::dump_json(snapshot.payload, save_style());
    } catch (const core::Error& error) {
        throw_unserializable(error);
    }
    if (snapshot.encoded.size() > file_byte_limit_) {
        throw_save_too_large(file_byte_limit_);
    }
    return snapshot;
}

fs::path SessionManager::save_session(const fs::path& path, const Json& state) const {
    // The same refusals as create_snapshot, in its order, without its copy:
    // the document is only read, on this thread, until the file is written.
    if (deeper_than(state, MAX_PARSE_NESTING_DEPTH)) {
        throw_too_deep();
    }
    (void)require_valid_state(state);
    const core::JsonStyle style = save_style();
    const auto io_failure = [&](std::string_view text, int error_number) {
        return SimulationIOError(fmt::format("I/O failure while saving simulation at {}: {}", path.string(), text),
                                 core::means_disk_full(error_number));
    };
    // An I/O failure is reported only for a document that encodes within the
    // limit, as when the text was complete before the first file operation:
    // the encoding goes on without the file to find out.
    const auto encoding_refusal_first = [&] { (void)encoded_size_within_limit(state, style, file_byte_limit_); };
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    {
        // A refused document creates no folder.
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            encoding_refusal_first();
        }
    }
    try {
        try {
            fs::create_directories(folder);
            const fs::path backup = simulation_backup_path(path);
            // The backup is refreshed once the new bytes are synced and closed, and
            // before they replace the target; a failed backup refuses the publication.
            const auto back_up_previous = [&](const fs::path&) { copy_previous_save(path, backup); };
            core::AtomicFile file(path, core::AtomicFileOptions{}.with_sync(true).with_validator(back_up_previous));
            stream_encoded(state, style, file_byte_limit_, file.writer());
            file.commit();
        } catch (const SimulationPersistenceError&) {
            throw;
        } catch (...) {
            encoding_refusal_first();
            throw;
        }
    } catch (const fs::filesystem_error& error) {
        throw io_failure(error.code().message(), errno_of(error.code()));
    } catch (const core::OsError& error) {
        throw io_failure(error.what(), error.error_number());
    } catch (const std::system_error& error) {
        throw io_failure(error.code().message(), errno_of(error.code()));
    }
    return path;
}

Json SessionManager::load_session(const fs::path& path) const {
    return std::move(load_document(path, false).document_);
}

ValidatedSimulationDocument SessionManager::load_validated_session(const fs::path& path) const {
    // Another validator judges whole trees.
    const SimulationSchemaValidator& validator = *validator_;
    return load_document(path, typeid(validator) == typeid(SimulationSchemaValidator));
}

void SessionManager::read_journal_with(std::function<std::shared_ptr<StreamedJournalReader>()> make_reader) {
    make_journal_reader_ = std::move(make_reader);
}

ValidatedSimulationDocument SessionManager::load_document(const fs::path& path, bool read_records) const {
    try {
        return read_document(path, read_records);
    } catch (...) {
        return_freed_memory();  // the refused tree and records are gone by now
        throw;
    }
}

ValidatedSimulationDocument SessionManager::read_document(const fs::path& path, bool read_records) const {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        throw SimulationIOError(
            fmt::format("I/O failure while loading simulation at {}: {}", path.string(), ec.message()));
    }
    if (size > file_byte_limit_) {
        throw_load_too_large(file_byte_limit_);
    }
    core::MappedFile file = map_simulation_file(path, file_byte_limit_);
    const std::string_view text = file.text();
    Json document;
    core::JsonTextShape shape;
    // The text the direct reader has passed is handed back as it goes, so the
    // load holds little more than the tree; the pages come back from the file
    // if the text must be read again below.
    core::JsonReadProgress progress;
    progress.every_bytes = LOAD_TEXT_RELEASE_BYTES;
    progress.finished = [&file](std::size_t finished_bytes) { file.release_before(finished_bytes); };
    auto records = read_records ? std::make_shared<SavedSimulationRecords>(
                                      make_journal_reader_ ? make_journal_reader_() : nullptr)
                                : nullptr;
    core::JsonReadOptions options;
    options.max_tree_bytes = tree_budget(text.size(), file_byte_limit_);
    options.max_object_members = MAX_OBJECT_MEMBERS;
    // The arrays with count limits stop at their first element too many, in the tree or streamed.
    core::JsonStreamedArrays arrays = records ? records->streamed_arrays() : core::JsonStreamedArrays{};
    arrays.elements_at_most = simulation_array_limit;
    std::optional<Json> direct;
    try {
        direct = core::parse_json_direct(text, options, &shape, &progress, &arrays);
    } catch (const core::JsonTooLargeError&) {
        throw_too_large_tree();
    } catch (const core::JsonTooWideError&) {
        throw_too_wide_object();
    } catch (const core::JsonTooLongError& error) {
        throw_too_long_array(error);
    }
    if (direct && shape.nesting_depth <= MAX_PARSE_NESTING_DEPTH) {
        // Text the direct reader takes is strict UTF-8 inside its strings and
        // ASCII outside them, so the scan below could only have found it too deep.
        document = std::move(*direct);
    } else {
        direct.reset();
        records.reset();  // the library reader builds the whole tree
        switch (scan_simulation_text(text)) {
            case SimulationTextProblem::INVALID_UTF8:
                throw SimulationCorruptedDataError(SimulationValidationResult(std::vector<SimulationValidationIssue>{
                    {std::string(issue_codes::CORRUPTED_DATA), "$", "file is not valid UTF-8"}}));
            case SimulationTextProblem::TOO_DEEP:
                throw_too_deep();
            case SimulationTextProblem::NONE:
                break;
        }
        try {
            // parse_json's own reader declined the text already.
            document = core::parse_json_with_library_reader(text, options);
        } catch (const core::JsonTooLargeError&) {
            throw_too_large_tree();
        } catch (const core::JsonTooWideError&) {
            throw_too_wide_object();
        } catch (const core::ValueError& error) {
            std::string_view detail = error.what();
            constexpr std::string_view PREFIX = "Invalid JSON: ";
            if (detail.starts_with(PREFIX)) {
                detail.remove_prefix(PREFIX.size());
            }
            throw SimulationInvalidJsonError(fmt::format("Invalid JSON in simulation at {}: {}", path.string(),
                                                         parser_location_and_message(detail)));
        }
    }
    file = core::MappedFile();  // the tree (and the records) are all that is needed from here
    if (records) {
        const schema_rules::StreamedChecks streamed = records->checks();
        SimulationValidationResult result = schema_rules::check_document(document, &streamed);
        if (!result.is_valid()) {
            throw_validation_error(std::move(result));
        }
        records->release_checks();
    } else {
        (void)require_valid_state(document);
    }
    return ValidatedSimulationDocument(std::move(document), validator_, std::move(records));
}

SimulationDatasetRequirement SessionManager::preflight_dataset(const Json& state,
                                                               const DatasetPathResolver& resolve_path) const {
    return preflight_admitted_dataset(require_valid_state(state), resolve_path);
}

SimulationDatasetRequirement SessionManager::preflight_dataset(const ValidatedSimulationDocument& document,
                                                               const DatasetPathResolver& resolve_path) const {
    return preflight_admitted_dataset(require_valid_state(document), resolve_path);
}

SimulationDatasetRequirement SessionManager::preflight_admitted_dataset(const Json& state,
                                                                        const DatasetPathResolver& resolve_path) const {
    const std::string replay_mode = text_member(state, "replay_mode");
    std::string saved_path;
    if (replay_mode == "Tick Replay") {
        saved_path = text_member(state, "tick_csv_path");
        if (saved_path.empty()) {
            saved_path = text_member(state["tick_replay_state"], "tick_csv_path");
        }
    } else {
        saved_path = text_member(state, "original_csv_path");
    }
    const std::string resolved = saved_path.empty() || !resolve_path ? std::string() : resolve_path(saved_path);
    const std::string identity = text_member(state, "dataset_identity");

    std::error_code ec;
    if (resolved.empty() || !fs::is_regular_file(resolved, ec)) {
        const std::string named = !identity.empty() ? identity : !saved_path.empty() ? saved_path : "Unknown dataset";
        throw SimulationDatasetError("Required dataset is unavailable: " + named +
                                     ". The current session was not changed.");
    }
    const fs::path file = fs::absolute(resolved, ec);
    const std::string expected = text_member(state, "dataset_fingerprint");
    if (!expected.empty() && dataset_fingerprint(file) != expected) {
        const std::string named = !identity.empty() ? identity : file.filename().string();
        throw SimulationDatasetError("Required dataset fingerprint does not match " + named +
                                     ". The current session was not changed.");
    }
    SimulationDatasetRequirement requirement;
    requirement.replay_mode = replay_mode;
    requirement.dataset_identity = !identity.empty() ? identity : saved_path;
    requirement.symbol = text_member(state, "symbol");
    requirement.timeframe = text_member(state, "selected_timeframe");
    requirement.path = file;
    return requirement;
}

void SessionManager::validate_dataset_shape(const Json& state, const SimulationDatasetRequirement& requirement,
                                            long long row_count, std::optional<std::string_view> symbol,
                                            std::optional<std::string_view> timeframe,
                                            const storage::TimeValue& first_timestamp,
                                            const storage::TimeValue& last_timestamp) const {
    check_admitted_dataset_shape(require_valid_state(state), requirement, row_count, symbol, timeframe,
                                 first_timestamp, last_timestamp);
}

void SessionManager::validate_dataset_shape(const ValidatedSimulationDocument& document,
                                            const SimulationDatasetRequirement& requirement, long long row_count,
                                            std::optional<std::string_view> symbol,
                                            std::optional<std::string_view> timeframe,
                                            const storage::TimeValue& first_timestamp,
                                            const storage::TimeValue& last_timestamp) const {
    check_admitted_dataset_shape(require_valid_state(document), requirement, row_count, symbol, timeframe,
                                 first_timestamp, last_timestamp);
}

void SessionManager::check_admitted_dataset_shape(const Json& state, const SimulationDatasetRequirement& requirement,
                                                  long long row_count, std::optional<std::string_view> symbol,
                                                  std::optional<std::string_view> timeframe,
                                                  const storage::TimeValue& first_timestamp,
                                                  const storage::TimeValue& last_timestamp) const {
    const auto fail = [](const std::string& message) {
        throw SimulationDatasetError(message + " The current session was not changed.");
    };
    const bool tick = text_member(state, "replay_mode") == "Tick Replay";
    const Json* saved = core::find_key(state, tick ? "current_tick_index" : "replay_current_index");
    // The validator admitted only integers; unsigned ones beyond the signed
    // range lie outside every dataset.
    bool beyond = false;
    long long cursor = tick ? -1 : 0;
    std::string cursor_text = std::to_string(cursor);
    if (saved != nullptr && saved->is_number_unsigned() &&
        saved->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        beyond = true;
        cursor_text = std::to_string(saved->get<std::uint64_t>());
    } else if (saved != nullptr && saved->is_number_integer()) {
        cursor = saved->get<std::int64_t>();
        cursor_text = std::to_string(cursor);
    }
    const bool outside = beyond || (tick ? cursor >= row_count : cursor > row_count);
    if (row_count <= 0 || outside) {
        const std::string named =
            !requirement.dataset_identity.empty() ? requirement.dataset_identity : requirement.path.filename().string();
        fail(fmt::format("Required dataset {} does not contain saved replay cursor {}.", named, cursor_text));
    }
    const std::string saved_symbol = text_member(state, "symbol");
    if (symbol && lower_ascii(*symbol) != lower_ascii(saved_symbol)) {
        fail(fmt::format("Dataset symbol {} does not match saved symbol {}.", *symbol, saved_symbol));
    }
    const std::string saved_timeframe = text_member(state, "selected_timeframe");
    if (timeframe && *timeframe != saved_timeframe) {
        fail(fmt::format("Dataset timeframe {} does not match saved timeframe {}.", *timeframe, saved_timeframe));
    }
    const std::string saved_time = text_member(state, "replay_current_timestamp");
    if (!saved_time.empty() && !first_timestamp.is_none() && !last_timestamp.is_none()) {
        const auto at = storage::canonical_utc_datetime(saved_time);
        const auto first = storage::canonical_utc_datetime(first_timestamp);
        const auto last = storage::canonical_utc_datetime(last_timestamp);
        if (at && first && last && (*at < *first || *at > *last)) {
            fail("Dataset date range does not contain saved replay timestamp " + saved_time + ".");
        }
    }
}

fs::path SessionManager::sessions_directory() const {
    return sessions_directory_ ? *sessions_directory_ : storage::UserDataManager().get_sessions_directory();
}

fs::path SessionManager::default_simulation_path(std::string_view symbol, core::LocalTime timestamp) const {
    return sessions_directory() / default_name(symbol, timestamp, "SIMULATION", ".simulation.json");
}

fs::path SessionManager::default_session_path(std::string_view symbol, core::LocalTime timestamp) const {
    return sessions_directory() / default_name(symbol, timestamp, "SESSION", ".session.json");
}

}  // namespace tav::setup
