// replay/ReplayDataPreparer.hpp
//
// Turns the tick dataset a user chose (a VAZA container, an OVTTICK file, its
// OVTINDEX, or a tick CSV) into the streaming source the tick replay opens:
// a valid container of the same name first, else an existing OVTTICK file
// with its index (built when missing), else the CSV of the same name
// converted to OVTTICK and indexed. The two binary formats are never
// converted into each other, and an existing OVTTICK pair is used as it is
// (never compared with a newer CSV). The importer and the builder publish
// atomically, so no half-written file is ever left in place.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "replay/ReplayDataPaths.hpp"
#include "replay/ReplayDataPreparationError.hpp"

namespace spdlog {
class logger;
}

namespace tav::storage {
class CSVToOVTTICKImporter;
class OVTIndexBuilder;
class OVTBinaryReader;
}  // namespace tav::storage

namespace tav::replay {

//! Where the OVTTICK and OVTINDEX files made for a tick file outside the
//! workspace go: a cache folder of the workspace, named after the source
//! file's identity (path, device, inode, size, modification time), so the
//! program never writes beside a file that is not its own.
struct ReplaySidecarPlace {
    std::filesystem::path workspace;
    std::filesystem::path cache_folder;
};

class ReplayDataPreparer {
public:
    using Progress = std::function<void(std::string_view message)>;

    //! Absent parts are made fresh (the logger is the module's own). Without a
    //! sidecar place the files are made beside the chosen one.
    explicit ReplayDataPreparer(std::shared_ptr<const storage::CSVToOVTTICKImporter> importer = nullptr,
                                std::shared_ptr<const storage::OVTIndexBuilder> index_builder = nullptr,
                                std::shared_ptr<spdlog::logger> logger = nullptr,
                                std::optional<ReplaySidecarPlace> sidecar_place = std::nullopt);

    //! Throws ReplayDataPreparationError only.
    [[nodiscard]] ReplayDataPaths prepare(const std::filesystem::path& requested_path,
                                          std::optional<std::string> symbol = std::nullopt,
                                          const Progress& progress = {}) const;

    //! The four candidate paths by the chosen file's extension (case ignored).
    [[nodiscard]] static ReplayDataPaths resolve_candidates(const std::filesystem::path& requested_path);
    //! The symbol a converted CSV is imported under.
    [[nodiscard]] static std::string symbol_for_import(const std::optional<std::string>& symbol,
                                                       const std::filesystem::path& csv_path);
    //! ReplayDataPreparationError for a container whose header, index or symbol disagree.
    static void validate_vaza_metadata(const storage::OVTBinaryReader& reader,
                                       const std::optional<std::string>& symbol);

private:
    std::shared_ptr<const storage::CSVToOVTTICKImporter> importer_;
    std::shared_ptr<const storage::OVTIndexBuilder> index_builder_;
    std::shared_ptr<spdlog::logger> logger_;
    std::optional<ReplaySidecarPlace> sidecar_place_;
};

}  // namespace tav::replay
