// storage/dataset_catalog.hpp
//
// The dataset catalogue module: which ranges of a symbol's tick history the
// library holds in VAZA containers, which containers are damaged, and which
// ranges a download of a period still has to fetch; plus the catalogue and
// download-resume files and where they live.
//
//   CoverageRange, merge_ranges, subtract_ranges   closed nanosecond ranges
//   DatasetRecord, DatasetCoverage, DownloadPlan   value records
//   DatasetCatalogue                               records_for, coverage_for, plan_missing
//   DatasetDiscovery                               discover, iter_records, inspect_vaza
//   DatasetCatalogueStore, DownloadResumeStore     the two files
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "storage/CoverageRange.hpp"
#include "storage/DatasetCatalogue.hpp"
#include "storage/DatasetCatalogueStore.hpp"
#include "storage/DatasetCoverage.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/DatasetRecord.hpp"
#include "storage/DownloadPlan.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::storage {

inline constexpr std::string_view DATASET_CATALOGUE_FILE_NAME = "dataset_catalogue.json";
inline constexpr std::string_view DOWNLOAD_RESUME_FOLDER_NAME = "download_resume";

//! The Config folder that holds the catalogue and resume files of a tick
//! library: the workspace's Config folder for the workspace's own data folder
//! (or none given), else a Config folder inside `data_folder`.
[[nodiscard]] std::filesystem::path catalogue_config_directory(
    const UserDataManager& workspace, const std::optional<std::filesystem::path>& data_folder = std::nullopt);

//! `config_directory`/"dataset_catalogue.json".
[[nodiscard]] std::filesystem::path dataset_catalogue_path(const std::filesystem::path& config_directory);

//! `config_directory`/"download_resume"/"{SYMBOL}_{source}_resume.json", the
//! symbol trimmed and upper-cased, the source's name as given ("Dukascopy").
[[nodiscard]] std::filesystem::path download_resume_path(const std::filesystem::path& config_directory,
                                                         std::string_view symbol, std::string_view source);

}  // namespace tav::storage
