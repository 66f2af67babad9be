// replay/ReplayDataPreparer.cpp
#include "replay/ReplayDataPreparer.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include <sys/stat.h>

#include "core/Log.hpp"
#include "core/Sha256.hpp"
#include "replay/tick_preparation_text.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/OVTIndexBuilder.hpp"
#include "storage/ovttick_importer.hpp"

namespace tav::replay {

namespace {

namespace fs = std::filesystem;

std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

bool is_file(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

storage::ImportOptions import_options(std::string symbol) {
    storage::ImportOptions options;
    options.symbol = std::move(symbol);
    options.data_source = "Legacy CSV";
    options.price_scale = 100000;
    options.display_digits = 5;
    options.validation_mode = "FAST";
    options.naive_timestamp_policy = "assume_utc";
    return options;
}

bool replay_path_is_inside(const fs::path& folder, const fs::path& path) {
    std::error_code ignored;
    const fs::path base = fs::weakly_canonical(folder, ignored);
    const fs::path target = fs::weakly_canonical(path, ignored);
    const fs::path relative = target.lexically_relative(base);
    return !relative.empty() && *relative.begin() != "..";
}

//! A short digest of what makes `file` the file it is now; empty when it cannot be read.
std::string replay_source_identity(const fs::path& file) {
    struct stat status {};
    std::error_code ignored;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(file, ignored), ignored);
    if (::stat(canonical.c_str(), &status) != 0) {
        return {};
    }
    core::Sha256 digest;
    digest.update(canonical.native());
    const std::int64_t parts[] = {static_cast<std::int64_t>(status.st_dev), static_cast<std::int64_t>(status.st_ino),
                                  static_cast<std::int64_t>(status.st_size),
                                  static_cast<std::int64_t>(status.st_mtim.tv_sec),
                                  static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
    digest.update(parts, sizeof parts);
    return digest.finish_hex().substr(0, 16);
}

//! Sends the files to be made for a chosen file outside the workspace into the
//! cache; files already beside it are only read.
void place_replay_sidecars(ReplayDataPaths& paths, const fs::path& requested_path, const ReplaySidecarPlace& place) {
    if (replay_path_is_inside(place.workspace, requested_path) ||
        (is_file(paths.ovttick_path) && is_file(paths.ovtindex_path))) {
        return;
    }
    const bool have_ovttick = is_file(paths.ovttick_path);
    const fs::path source = have_ovttick ? paths.ovttick_path : paths.csv_path.value_or(fs::path());
    if (source.empty() || !is_file(source)) {
        return;
    }
    const std::string identity = replay_source_identity(source);
    if (identity.empty()) {
        return;
    }
    const std::string stem = source.stem().string() + "-" + identity;
    std::error_code ignored;
    fs::create_directories(place.cache_folder, ignored);
    if (!have_ovttick) {
        paths.ovttick_path = place.cache_folder / (stem + ".ovttick");
    }
    paths.ovtindex_path = place.cache_folder / (stem + ".ovtindex");
}

}  // namespace

ReplayDataPreparer::ReplayDataPreparer(std::shared_ptr<const storage::CSVToOVTTICKImporter> importer,
                                       std::shared_ptr<const storage::OVTIndexBuilder> index_builder,
                                       std::shared_ptr<spdlog::logger> logger,
                                       std::optional<ReplaySidecarPlace> sidecar_place)
    : importer_(importer != nullptr ? std::move(importer) : std::make_shared<const storage::CSVToOVTTICKImporter>()),
      index_builder_(index_builder != nullptr ? std::move(index_builder)
                                              : std::make_shared<const storage::OVTIndexBuilder>()),
      logger_(logger != nullptr ? std::move(logger) : core::get_logger("replay.data_preparer")),
      sidecar_place_(std::move(sidecar_place)) {}

ReplayDataPaths ReplayDataPreparer::resolve_candidates(const fs::path& requested_path) {
    const std::string extension = lower_ascii(requested_path.extension().string());
    const auto with = [&requested_path](const char* ext) { return fs::path(requested_path).replace_extension(ext); };
    ReplayDataPaths paths;
    paths.ovttick_path = extension == ".ovttick" ? requested_path : with(".ovttick");
    paths.ovtindex_path = extension == ".ovtindex" ? requested_path : with(".ovtindex");
    const bool known = extension == ".vaza" || extension == ".ovttick" || extension == ".ovtindex";
    paths.csv_path = known ? with(".csv") : requested_path;
    paths.vaza_path = extension == ".vaza" ? requested_path : with(".vaza");
    paths.preferred_source = extension == ".vaza" ? "vaza" : "ovttick";
    return paths;
}

std::string ReplayDataPreparer::symbol_for_import(const std::optional<std::string>& symbol, const fs::path& csv_path) {
    if (symbol) {
        std::string given = trimmed_upper(*symbol);
        if (!given.empty()) {
            return given;
        }
    }
    const std::string stem = csv_path.stem().string();
    if (stem.size() >= 6 && std::all_of(stem.begin(), stem.begin() + 6, [](unsigned char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        })) {
        return upper_ascii(stem.substr(0, 6));
    }
    return "UNKNOWN";
}

void ReplayDataPreparer::validate_vaza_metadata(const storage::OVTBinaryReader& reader,
                                                const std::optional<std::string>& symbol) {
    const auto header_ticks = static_cast<std::int64_t>(reader.header().tick_count);
    const core::Json& metadata = reader.metadata();
    std::int64_t metadata_ticks = header_ticks;
    if (const auto it = metadata.find("total_tick_count"); it != metadata.end() && !it->is_null()) {
        metadata_ticks = it->is_number_integer() ? it->get<std::int64_t>() : -1;
    }
    if (metadata_ticks != header_ticks) {
        throw ReplayDataPreparationError("VAZA metadata tick count does not match the file header.");
    }
    if (reader.header().index_count > 0 && reader.index().empty()) {
        throw ReplayDataPreparationError("VAZA index is missing.");
    }
    if (!symbol) {
        return;
    }
    const auto it = metadata.find("symbol");
    if (it == metadata.end() || !it->is_string()) {
        return;
    }
    const std::string requested = trimmed_upper(*symbol);
    const std::string actual = trimmed_upper(it->get_ref<const std::string&>());
    if (!requested.empty() && !actual.empty() && requested != actual) {
        throw ReplayDataPreparationError("VAZA symbol mismatch: expected " + requested + ", got " + actual + ".");
    }
}

ReplayDataPaths ReplayDataPreparer::prepare(const fs::path& requested_path, std::optional<std::string> symbol,
                                            const Progress& progress) const {
    const auto report = [&progress](std::string_view message) {
        if (progress) {
            progress(message);
        }
    };
    report("Preparing replay data...");
    ReplayDataPaths paths = resolve_candidates(requested_path);

    if (paths.vaza_path && is_file(*paths.vaza_path)) {
        report("Validating binary replay data...");
        try {
            storage::OVTBinaryReader reader(*paths.vaza_path);
            reader.open();
            validate_vaza_metadata(reader, symbol);
            report("Starting replay...");
            paths.preferred_source = "vaza";
            return paths;
        } catch (const std::exception& error) {
            // Never shown to the user: the other roads may still serve.
            logger_->warn("Unable to use VAZA replay data {}; falling back to CSV/OVTTICK. {}",
                          paths.vaza_path->string(), error.what());
        }
    }
    paths.preferred_source = "ovttick";
    if (sidecar_place_) {
        place_replay_sidecars(paths, requested_path, *sidecar_place_);
    }

    if (is_file(paths.ovttick_path) && is_file(paths.ovtindex_path)) {
        report("Starting replay...");
        return paths;
    }
    if (is_file(paths.ovttick_path)) {
        report("Building replay index...");
        try {
            (void)index_builder_->build(paths.ovttick_path, paths.ovtindex_path);
        } catch (const std::exception& error) {
            logger_->error("Unable to build OVTINDEX for {}: {}", paths.ovttick_path.string(), error.what());
            throw ReplayDataPreparationError(conversion_failure_message(error.what()), error.what());
        }
        report("Starting replay...");
        paths.index_built = true;
        return paths;
    }
    if (!paths.csv_path || !is_file(*paths.csv_path)) {
        throw ReplayDataPreparationError(std::string{REPLAY_DATA_NOT_FOUND_MESSAGE},
                                         "Missing OVTTICK/OVTINDEX and CSV for requested path: " +
                                             requested_path.string());
    }
    try {
        report("Converting tick data...");
        const storage::ImportStatistics imported = importer_->import_csv(
            *paths.csv_path, paths.ovttick_path, import_options(symbol_for_import(symbol, *paths.csv_path)));
        if (imported.rounded_volume_rows != 0) {
            logger_->warn("Tick volumes of {} rows in {} had more decimals than a replay file keeps and were rounded.",
                          imported.rounded_volume_rows, paths.csv_path->string());
        }
        report("Building replay index...");
        (void)index_builder_->build(paths.ovttick_path, paths.ovtindex_path);
    } catch (const std::exception& error) {
        logger_->error("Unable to convert replay CSV {}: {}", paths.csv_path->string(), error.what());
        throw ReplayDataPreparationError(conversion_failure_message(error.what()), error.what());
    }
    report("Starting replay...");
    paths.converted = true;
    paths.index_built = true;
    return paths;
}

}  // namespace tav::replay
