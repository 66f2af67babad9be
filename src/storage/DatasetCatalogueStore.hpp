// storage/DatasetCatalogueStore.hpp
//
// The two small files the download orchestration keeps beside a library:
// "dataset_catalogue.json" and one download-resume file per symbol and
// source. Both are the key form as JSON, two-space indent, ASCII with "\u"
// escapes, no line break at the end, published atomically and synced: a
// crash or a full disk leaves the old file or the whole new one.
// Write failures propagate as core::OsError; the old file then stays.
#pragma once

#include <filesystem>

#include "storage/DatasetCatalogue.hpp"
#include "storage/DownloadPlan.hpp"

namespace tav::storage {

class DatasetCatalogueStore {
public:
    explicit DatasetCatalogueStore(std::filesystem::path path) : path_(std::move(path)) {}

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    //! Creates the parent folders and writes the catalogue's key form.
    void write(const DatasetCatalogue& catalogue) const;

private:
    std::filesystem::path path_;
};

class DownloadResumeStore {
public:
    explicit DownloadResumeStore(std::filesystem::path path) : path_(std::move(path)) {}

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    //! Creates the parent folders and writes the plan's key form.
    void save_plan(const DownloadPlan& plan) const;
    //! Deletes the file; a missing file is no error.
    void clear() const;

private:
    std::filesystem::path path_;
};

//! Publishes `text` as `path` atomically and synced, creating missing parent
//! folders. core::OsError on failure (the old file stays).
void write_catalogue_text(const std::filesystem::path& path, std::string_view text);

}  // namespace tav::storage
