// storage/UserDataManager.hpp
//
// The portable workspace: its fixed folder tree, the portable "workspace:"
// path form that saved files carry, the usability check with a write probe,
// the one-time move of data left in earlier folder layouts, and
// Config/settings.json, which records (but never chooses) the location.
//
// Every accessor is pure path arithmetic on the fixed layout and creates
// nothing, so worker threads may call them freely. Everything else runs on
// the start-up thread and keeps no state besides the settings path.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DamagedFiles.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::storage {

//! Files that belong to the application; migration leaves them where they are.
inline constexpr std::array<std::string_view, 1> APPLICATION_DATA_FILES{"prop_firm_templates.json"};

//! The text that marks a path as relative to the workspace.
inline constexpr std::string_view PORTABLE_PATH_PREFIX = "workspace:";

//! The validation message of a workspace on a disk that has no room left.
inline constexpr std::string_view WORKSPACE_DISK_FULL_MESSAGE = "Workspace disk is full.";

//! What the validation found out about the workspace. `valid` is the
//! conjunction of the four tests; `message` is empty or one fixed sentence.
struct UserDataValidationResult {
    std::filesystem::path configured_path;
    std::filesystem::path resolved_path;
    bool drive_exists = false;
    bool parent_exists = false;
    bool folder_exists = false;
    bool writable = false;
    bool valid = false;
    //! The workspace exists as a folder, so what it holds can be listed and
    //! read even when nothing can be written (a full disk): the library stays
    //! on show while the message names why nothing new can be saved.
    bool readable = false;
    std::string message;
};
using StorageValidationResult = UserDataValidationResult;

//! One entry moved by the migration, with the name it finally received.
struct MigrationMove {
    std::filesystem::path source;
    std::filesystem::path destination;
    bool operator==(const MigrationMove&) const = default;
};

//! Asks the user for a folder. Accepted for callers' sake and never used:
//! the workspace location is fixed.
using FolderChooser = std::function<std::optional<std::filesystem::path>()>;

//! The name of a write-probe file: ".orvanta_simulator_write_test_" and the
//! local time "%Y%m%d%H%M%S%f", then "_<pid>_<n>" with a number that no other
//! probe of this process has used, so that concurrent probes (listings on the
//! GUI thread, publications on workers) never share a file.
[[nodiscard]] std::string write_probe_file_name(std::chrono::system_clock::time_point now);

//! Creates a fresh probe file inside `folder`, writes "ok" and deletes it.
//! False on any operating-system error, including a probe left undeleted.
[[nodiscard]] bool run_write_probe(const std::filesystem::path& folder);
//! The same probe's operating-system error number, 0 when it succeeded
//! (ENOSPC when the disk is full).
[[nodiscard]] int write_probe_error(const std::filesystem::path& folder);

class UserDataManager {
public:
    //! The running program's workspace with its settings file.
    UserDataManager();
    //! The running program's workspace, recording into `settings_file`.
    explicit UserDataManager(std::filesystem::path settings_file);
    //! The workspace of `layout`, with `layout.settings_path` unless given.
    explicit UserDataManager(ApplicationLayout layout,
                             std::optional<std::filesystem::path> settings_file = std::nullopt,
                             EnvironmentLookup environment = process_environment());

    //! Start-up: create the tree, remove the settings file's temporary files a
    //! killed write left, migrate earlier layouts, write the settings file;
    //! returns the workspace. Both arguments are ignored. Folder, move
    //! and write failures are not caught (core::OsError).
    std::filesystem::path initialize(const FolderChooser& chooser = {}, bool prompt_on_first_launch = false);

    [[nodiscard]] std::filesystem::path get_project_root() const;
    [[nodiscard]] std::filesystem::path get_workspace_directory() const;
    [[nodiscard]] std::filesystem::path get_config_directory() const;
    [[nodiscard]] std::filesystem::path get_data_directory() const;
    [[nodiscard]] std::filesystem::path get_tick_directory() const;
    [[nodiscard]] std::filesystem::path get_candle_directory() const;
    [[nodiscard]] std::filesystem::path get_news_directory() const;
    [[nodiscard]] std::filesystem::path get_internal_forex_conversion_directory() const;
    [[nodiscard]] std::filesystem::path get_sessions_directory() const;
    [[nodiscard]] std::filesystem::path get_statistics_directory() const;
    [[nodiscard]] std::filesystem::path get_journal_directory() const;
    [[nodiscard]] std::filesystem::path get_screenshots_directory() const;
    [[nodiscard]] std::filesystem::path get_logs_directory() const;
    [[nodiscard]] std::filesystem::path get_backups_directory() const;
    [[nodiscard]] std::filesystem::path get_settings_file() const;
    [[nodiscard]] const ApplicationLayout& layout() const noexcept { return layout_; }

    //! Always the fixed workspace; both arguments are ignored.
    [[nodiscard]] std::filesystem::path load_user_data_directory(const FolderChooser& chooser = {},
                                                                 bool prompt_on_first_launch = false) const;
    //! Ignores `folder`: creates the tree, sets "user_data_directory" to the
    //! workspace in the settings file (other keys kept; a missing file starts
    //! afresh, one that is not JSON or not an object is set aside first, see
    //! take_damaged_files) and returns the workspace. Publishes atomically and
    //! synced. Throws core::OsError when a folder or the file cannot be read
    //! or written (the old file then stays as it was).
    std::filesystem::path save_user_data_directory(const std::filesystem::path& folder = {});
    //! Checks the fixed workspace (`folder` is ignored); never throws for a
    //! problem of the folder, it is reported in the result.
    [[nodiscard]] UserDataValidationResult validate_user_data_directory(const std::filesystem::path& folder = {},
                                                                        bool create = true) const;
    //! Creates root, Config, Data, Data/Tick, Data/Candle, Data/News,
    //! Data/Internal/ForexConversion, Sessions, Journal, Statistics, Logs,
    //! Screenshots and Backups, in this order; root defaults to the workspace.
    //! Throws core::OsError.
    void ensure_directories(const std::optional<std::filesystem::path>& root = std::nullopt) const;

    //! "workspace:<relative/with/forward/slashes>" for a path inside the
    //! workspace ("workspace:." for the workspace itself), the input text for
    //! any other path, "" for an empty one.
    [[nodiscard]] std::string to_portable_path(const std::filesystem::path& path) const;
    //! The absolute path of a "workspace:" text (exact case); other text comes
    //! back unchanged, "" stays "". A portable text that climbs out of the
    //! workspace ("workspace:../x") resolves to "": a shared file must not
    //! point its reader outside the workspace.
    [[nodiscard]] std::string resolve_portable_path(std::string_view text) const;

    //! Moves data of earlier layouts into the workspace; returns every move
    //! in the order made. Never overwrites; throws core::OsError on a failed move.
    std::vector<MigrationMove> migrate_legacy_data();

    //! The names of the files set aside as unreadable since the last call
    //! (shared by the copies of this manager), for the user to be told.
    [[nodiscard]] std::vector<std::string> take_damaged_files() { return damaged_files_->take(); }

private:
    ApplicationLayout layout_;
    std::filesystem::path settings_file_;
    EnvironmentLookup environment_;
    std::shared_ptr<core::DamagedFileNotices> damaged_files_ = std::make_shared<core::DamagedFileNotices>();
};

}  // namespace tav::storage
