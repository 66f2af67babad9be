// storage/StorageSettings.hpp
//
// The market-data side's view of the workspace: "the storage path" is the
// workspace's Data folder. Every folder argument is accepted for callers'
// sake and changes nothing, because the workspace location is fixed.
#pragma once

#include <filesystem>
#include <utility>

#include "storage/UserDataManager.hpp"

namespace tav::storage {

class StorageSettings {
public:
    //! Over the running program's workspace and settings file.
    StorageSettings();
    explicit StorageSettings(std::filesystem::path settings_file);
    //! Over an existing manager (tests place it on a temporary root).
    explicit StorageSettings(UserDataManager manager);

    //! The Data folder.
    [[nodiscard]] std::filesystem::path load_storage_path() const;
    //! Records the fixed workspace in the settings file and returns the Data
    //! folder; `folder` is ignored. Throws core::OsError like
    //! UserDataManager::save_user_data_directory.
    std::filesystem::path save_storage_path(const std::filesystem::path& folder);
    //! Validates the fixed workspace (`folder` is ignored); a valid result
    //! with creation asked also creates the whole tree. Logs the result.
    [[nodiscard]] StorageValidationResult validate_storage_path(const std::filesystem::path& folder,
                                                                bool create = true) const;
    //! The Data folder and its validation with creation.
    [[nodiscard]] std::pair<std::filesystem::path, StorageValidationResult> ensure_valid_storage() const;
    //! Writes the result as debug lines "Storage <label>: <value>".
    void log_validation(const StorageValidationResult& result) const;

    [[nodiscard]] std::filesystem::path settings_file() const { return manager_.get_settings_file(); }
    [[nodiscard]] const UserDataManager& user_data_manager() const noexcept { return manager_; }

private:
    //! The folder a caller meant: "~" expanded, a last part "data" (any case)
    //! taken as its parent.
    [[nodiscard]] std::filesystem::path normalize_folder(const std::filesystem::path& folder) const;

    UserDataManager manager_;
};

}  // namespace tav::storage
