// setup/SessionManager.hpp
//
// The only boundary between the workspace and saved-simulation files. It
// knows the document's keys only as far as validation needs them: the capture
// builds the document, the restore consumes it.
//
// A save is validated, then encoded (UTF-8, two-space indent, non-ASCII as
// is, non-finite numbers refused) straight into a synced temporary file in
// the target's folder, piece by piece, so the text is never held whole; a
// document that cannot be encoded or encodes above the size limit is refused
// with the temporary file removed and nothing else on disk changed (nor a
// folder created). Then the previous file is copied to "<name>.bak" (itself
// atomically), and the temporary file replaces the target. The folder is
// synced after the replace. Either the file is replaced completely or the old
// one stays.
//
// A load refuses an oversized file before reading it, invalid UTF-8, text
// nested deeper than the parser ceiling (as a resource limit, so a file of
// brackets cannot exhaust the stack), malformed JSON and an invalid document,
// all before the caller changes any live state. The file is mapped rather
// than copied, and the pages the reader has passed are handed back as it
// goes, so a load holds little more than the document it returns.
//
// A load validates its document once: `load_validated_session` hands back a
// read-only document that remembers the validator that admitted it, and the
// later steps of the same load (the dataset preflight, the dataset shape, the
// restore) skip the schema pass for it while still making their own checks.
// A plain `core::Json` is always validated again.
//
// With the schema's own validator, `load_validated_session` reads the large
// arrays (open and closed trades, pending orders, history) straight into
// their records, checked element by element as they are read
// (SavedSimulationRecords): its tree holds those arrays empty, and the
// restore takes the records. `load_session` returns the whole tree.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "setup/SimulationPersistenceError.hpp"
#include "setup/SimulationSchemaValidator.hpp"
#include "storage/TimeValue.hpp"

namespace tav::storage {
class UserDataManager;
}

namespace tav::setup {

class SavedSimulationRecords;
class StreamedJournalReader;

//! Deepest bracket nesting the loader hands to the parser; deeper text is a
//! resource-limit error. Depths between MAX_NESTING_DEPTH and this reach the
//! validator, which reports them with their paths.
inline constexpr int MAX_PARSE_NESTING_DEPTH = 256;

//! The memory a load lets a document's tree take, so that a hostile file of
//! many small values (a few bytes of text each, many times that in memory)
//! is refused while it is read: TREE_BYTES_PER_FILE_BYTE times the file's
//! size, and at least MIN_TREE_BYTES (but never more than that factor times
//! the file limit). A genuine save's tree takes two to three times its file.
inline constexpr std::size_t TREE_BYTES_PER_FILE_BYTE = 5;
inline constexpr std::size_t MIN_TREE_BYTES = std::size_t{128} << 20;

//! One logical save point, complete before any file is touched.
struct SimulationSaveSnapshot {
    core::Json payload;   //!< the validated, detached document
    std::string encoded;  //!< the exact bytes that will be written
};

//! What a restore needs from the data library.
struct SimulationDatasetRequirement {
    std::string replay_mode;
    std::string dataset_identity;
    std::string symbol;
    std::string timeframe;
    std::filesystem::path path;  //!< absolute, resolved dataset file
};

//! Turns a saved (portable) dataset path into a file path; "" means none.
using DatasetPathResolver = std::function<std::string(std::string_view saved_path)>;

//! The workspace's resolver for saved dataset paths. Absolute and relative
//! paths come back as they are; a "workspace:" path is resolved and then
//! canonicalised (links followed), and one that lands outside the workspace
//! resolves to "", so it counts as an unavailable dataset.
[[nodiscard]] DatasetPathResolver workspace_dataset_resolver(const storage::UserDataManager& user_data);

//! What the loader's first pass over a file's text finds: strict UTF-8 (no
//! overlong forms, surrogates or code points above U+10FFFF) everywhere, and
//! the bracket depth outside strings against MAX_PARSE_NESTING_DEPTH; the
//! first problem in text order.
enum class SimulationTextProblem { NONE, INVALID_UTF8, TOO_DEEP };
[[nodiscard]] SimulationTextProblem scan_simulation_text(std::string_view text);

//! The file's full name with ".bak" appended, in the same folder.
[[nodiscard]] std::filesystem::path simulation_backup_path(const std::filesystem::path& path);

//! A document a load admitted, read-only, with the validator that admitted
//! it. It cannot be changed, so the admission holds while it lives. A
//! default-made one holds null and counts as never validated.
class ValidatedSimulationDocument {
public:
    ValidatedSimulationDocument() = default;

    //! The document; the arrays read into `records()`, when there are
    //! records, stand empty in it.
    [[nodiscard]] const core::Json& json() const noexcept { return document_; }
    //! The large arrays' records, or null when the whole tree was read.
    [[nodiscard]] SavedSimulationRecords* records() const noexcept { return records_.get(); }
    //! True when `validator` (that very object) admitted the document.
    [[nodiscard]] bool validated_by(const SimulationSchemaValidator& validator) const noexcept {
        return validator_ != nullptr && validator_.get() == &validator;
    }
private:
    friend class SessionManager;
    ValidatedSimulationDocument(core::Json document, std::shared_ptr<const SimulationSchemaValidator> validator,
                                std::shared_ptr<SavedSimulationRecords> records)
        : document_(std::move(document)), validator_(std::move(validator)), records_(std::move(records)) {}

    core::Json document_;
    std::shared_ptr<const SimulationSchemaValidator> validator_;
    std::shared_ptr<SavedSimulationRecords> records_;
};

class SessionManager {
public:
    //! `sessions_directory` is where default names go (the workspace's
    //! Sessions folder when not given); a given one loses the temporary files
    //! of saves a killed process left in it. `validator` defaults to a new
    //! SimulationSchemaValidator. `file_byte_limit` is the largest document
    //! a save writes and a load reads (another than the program's own only
    //! to try the limit on small documents).
    explicit SessionManager(std::optional<std::filesystem::path> sessions_directory = std::nullopt,
                            std::shared_ptr<const SimulationSchemaValidator> validator = nullptr,
                            std::size_t file_byte_limit = MAX_SIMULATION_FILE_BYTES);

    [[nodiscard]] SimulationValidationResult validate_state(const core::Json& state) const;
    //! `state` itself when valid; else throws the error its codes choose.
    const core::Json& require_valid_state(const core::Json& state) const;
    //! The same for a loaded document: validated again only when another
    //! validator than this manager's admitted it.
    const core::Json& require_valid_state(const ValidatedSimulationDocument& document) const;
    //! The save in memory: a detached copy, validated, and the bytes a save
    //! writes for it, refused as a save refuses it. save_session writes the
    //! same bytes without the copy and without holding them.
    [[nodiscard]] SimulationSaveSnapshot create_snapshot(const core::Json& state) const;
    //! Returns the path written.
    std::filesystem::path save_session(const std::filesystem::path& path, const core::Json& state) const;
    //! The validated document.
    [[nodiscard]] core::Json load_session(const std::filesystem::path& path) const;
    //! The same load, the document marked as validated by this manager.
    [[nodiscard]] ValidatedSimulationDocument load_validated_session(const std::filesystem::path& path) const;
    //! Each `load_validated_session` that reads records reads the legacy
    //! journal's entries with a reader `make_reader` gives (none: in the tree).
    void read_journal_with(std::function<std::shared_ptr<StreamedJournalReader>()> make_reader);

    //! Validates `state` (as require_valid_state), then finds and checks its dataset.
    [[nodiscard]] SimulationDatasetRequirement preflight_dataset(const core::Json& state,
                                                                 const DatasetPathResolver& resolve_path) const;
    [[nodiscard]] SimulationDatasetRequirement preflight_dataset(const ValidatedSimulationDocument& document,
                                                                 const DatasetPathResolver& resolve_path) const;
    //! Throws SimulationDatasetError when the loaded dataset cannot carry the
    //! saved cursor or differs in symbol, timeframe or date range. Absent
    //! optional arguments skip their check; a bound that is not a readable
    //! date-time skips the date-range check.
    void validate_dataset_shape(const core::Json& state, const SimulationDatasetRequirement& requirement,
                                long long row_count, std::optional<std::string_view> symbol = std::nullopt,
                                std::optional<std::string_view> timeframe = std::nullopt,
                                const storage::TimeValue& first_timestamp = {},
                                const storage::TimeValue& last_timestamp = {}) const;
    void validate_dataset_shape(const ValidatedSimulationDocument& document,
                                const SimulationDatasetRequirement& requirement, long long row_count,
                                std::optional<std::string_view> symbol = std::nullopt,
                                std::optional<std::string_view> timeframe = std::nullopt,
                                const storage::TimeValue& first_timestamp = {},
                                const storage::TimeValue& last_timestamp = {}) const;

    //! `state_provider(workspace)`, or an empty object without a provider.
    template <class Workspace, class Provider>
    [[nodiscard]] core::Json collect_workspace_state(Workspace& workspace, Provider&& state_provider) const {
        return std::forward<Provider>(state_provider)(workspace);
    }
    template <class Workspace>
    [[nodiscard]] core::Json collect_workspace_state(Workspace& /*workspace*/) const {
        return core::Json::object();
    }
    //! Validates (throwing as require_valid_state), then `restore_callback(workspace, state)`.
    template <class Workspace, class Callback>
    decltype(auto) restore_workspace_state(Workspace& workspace, const core::Json& state,
                                           Callback&& restore_callback) const {
        return std::forward<Callback>(restore_callback)(workspace, require_valid_state(state));
    }
    template <class Workspace>
    void restore_workspace_state(Workspace& /*workspace*/, const core::Json& state) const {
        (void)require_valid_state(state);
    }

    //! "<symbol>_<YYYY-MM-DD>_<HHMM>.simulation.json" in the Sessions folder;
    //! "/" and "\" removed from the symbol, "SIMULATION" when empty.
    [[nodiscard]] std::filesystem::path default_simulation_path(std::string_view symbol,
                                                                core::LocalTime timestamp) const;
    //! The same with ".session.json" and "SESSION".
    [[nodiscard]] std::filesystem::path default_session_path(std::string_view symbol, core::LocalTime timestamp) const;

    [[nodiscard]] const SimulationSchemaValidator& validator() const noexcept { return *validator_; }

private:
    [[nodiscard]] std::filesystem::path sessions_directory() const;
    //! The load; with `read_records`, the large arrays go into records. A
    //! refused load hands the memory it took back to the system.
    [[nodiscard]] ValidatedSimulationDocument load_document(const std::filesystem::path& path,
                                                            bool read_records) const;
    [[nodiscard]] ValidatedSimulationDocument read_document(const std::filesystem::path& path,
                                                            bool read_records) const;
    //! The checks of their own, over a document already validated.
    [[nodiscard]] SimulationDatasetRequirement preflight_admitted_dataset(
        const core::Json& state, const DatasetPathResolver& resolve_path) const;
    void check_admitted_dataset_shape(const core::Json& state, const SimulationDatasetRequirement& requirement,
                                      long long row_count, std::optional<std::string_view> symbol,
                                      std::optional<std::string_view> timeframe,
                                      const storage::TimeValue& first_timestamp,
                                      const storage::TimeValue& last_timestamp) const;

    std::optional<std::filesystem::path> sessions_directory_;
    std::shared_ptr<const SimulationSchemaValidator> validator_;
    std::size_t file_byte_limit_;
    std::function<std::shared_ptr<StreamedJournalReader>()> make_journal_reader_;
};

}  // namespace tav::setup
