#include "storage/StorageSettings.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/Log.hpp"

namespace tav::storage {

namespace fs = std::filesystem;

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = core::get_logger("ovt.storage_settings");
    return instance;
}

const char* yes_no(bool value) { return value ? "True" : "False"; }

void log_line(std::string_view label, std::string_view value) { logger()->debug("Storage {}: {}", label, value); }

}  // namespace

StorageSettings::StorageSettings() = default;

StorageSettings::StorageSettings(fs::path settings_file) : manager_(std::move(settings_file)) {}

StorageSettings::StorageSettings(UserDataManager manager) : manager_(std::move(manager)) {}

fs::path StorageSettings::normalize_folder(const fs::path& folder) const {
    auto text = folder.string();
    if (text == "~" || text.starts_with("~/")) {
        if (const auto home = process_environment()("HOME"); home && !home->empty()) {
            text = *home + text.substr(1);
        }
    }
    fs::path result(text);
    auto last = result.filename().string();
    std::transform(last.begin(), last.end(), last.begin(), [](unsigned char c) { return std::tolower(c); });
    if (last == "data") {
        result = result.parent_path();
    }
    return result;
}

fs::path StorageSettings::load_storage_path() const {
    auto data = manager_.get_data_directory();
    log_line("Loaded data path", data.string());
    return data;
}

fs::path StorageSettings::save_storage_path(const fs::path& folder) {
    const auto saved = manager_.save_user_data_directory(normalize_folder(folder));
    log_line("Saved user data path", saved.string());
    return manager_.get_data_directory();
}

StorageValidationResult StorageSettings::validate_storage_path(const fs::path& folder, bool create) const {
    auto result = manager_.validate_user_data_directory(normalize_folder(folder), create);
    if (result.valid && create) {
        manager_.ensure_directories(result.resolved_path);
    }
    log_validation(result);
    return result;
}

std::pair<fs::path, StorageValidationResult> StorageSettings::ensure_valid_storage() const {
    auto data = manager_.get_data_directory();
    auto result = validate_storage_path(data, true);
    return {std::move(data), std::move(result)};
}

void StorageSettings::log_validation(const StorageValidationResult& result) const {
    log_line("Resolved user data path", result.resolved_path.string());
    log_line("Drive exists", yes_no(result.drive_exists));
    log_line("Parent exists", yes_no(result.parent_exists));
    log_line("Folder exists", yes_no(result.folder_exists));
    log_line("Folder writable", yes_no(result.writable));
    log_line("Validation result", yes_no(result.valid));
    if (!result.message.empty()) {
        log_line("Validation message", result.message);
    }
}

}  // namespace tav::storage
