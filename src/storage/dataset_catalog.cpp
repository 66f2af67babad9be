// storage/dataset_catalog.cpp
#include "storage/dataset_catalog.hpp"

#include <string>
#include <system_error>

namespace tav::storage {

namespace {

//! Absolute and normalised without touching the disk beyond what exists, so
//! "Data/" and "Data/Tick/.." name the same folder.
std::filesystem::path comparable(const std::filesystem::path& path) {
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        resolved = std::filesystem::absolute(path, ec).lexically_normal();
    }
    auto text = resolved.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return std::filesystem::path(text);
}

}  // namespace

std::filesystem::path catalogue_config_directory(const UserDataManager& workspace,
                                                 const std::optional<std::filesystem::path>& data_folder) {
    if (!data_folder || data_folder->empty() ||
        comparable(*data_folder) == comparable(workspace.get_data_directory())) {
        return workspace.get_config_directory();
    }
    return *data_folder / "Config";
}

std::filesystem::path dataset_catalogue_path(const std::filesystem::path& config_directory) {
    return config_directory / DATASET_CATALOGUE_FILE_NAME;
}

std::filesystem::path download_resume_path(const std::filesystem::path& config_directory, std::string_view symbol,
                                           std::string_view source) {
    std::string name = normalized_catalogue_symbol(symbol);
    name += '_';
    name += source;
    name += "_resume.json";
    return config_directory / DOWNLOAD_RESUME_FOLDER_NAME / name;
}

}  // namespace tav::storage
