// storage/DatasetCatalogueStore.cpp
#include "storage/DatasetCatalogueStore.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/FileWriter.hpp"
#include "core/Json.hpp"

namespace tav::storage {

namespace {

core::JsonStyle file_style() {
    core::JsonStyle style = core::JsonStyle::indented(2);
    style.ensure_ascii = true;
    style.final_newline = false;
    return style;
}

}  // namespace

void write_catalogue_text(const std::filesystem::path& path, std::string_view text) {
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            throw core::OsError("Could not create '" + path.parent_path().string() + "': " + ec.message());
        }
    }
    core::publish_text_atomically(path, text, core::AtomicFileOptions{}.with_sync(true).with_file_mode(0644));
}

void DatasetCatalogueStore::write(const DatasetCatalogue& catalogue) const {
    write_catalogue_text(path_, core::dump_json(catalogue.to_dict(), file_style()));
}

void DownloadResumeStore::save_plan(const DownloadPlan& plan) const {
    write_catalogue_text(path_, core::dump_json(plan.to_dict(), file_style()));
}

void DownloadResumeStore::clear() const {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        throw core::OsError("Could not remove '" + path_.string() + "': " + ec.message());
    }
}

}  // namespace tav::storage
