// indicator_engine_v2/IndicatorV2Persistence.hpp
//
// The file of version-2 indicator configurations ("session_indicators_v2.json"
// in the workspace's Sessions folder). Only configurations are stored, never
// outputs. The file is read back at start-up, so it is published through a
// temporary file and a rename: an interrupted write leaves the previous file
// whole instead of a truncated one that would lose every session.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "core/Json.hpp"
#include "indicator_engine_v2/IndicatorConfig.hpp"

namespace tav::indicator_engine_v2 {

class IndicatorV2Persistence {
public:
    static constexpr int VERSION = 2;
    //! The file name inside the Sessions folder.
    static constexpr const char* FILE_NAME = "session_indicators_v2.json";

    explicit IndicatorV2Persistence(std::filesystem::path path) : path_(std::move(path)) {}

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    //! {"version": 2, "indicators": [...]} in list order.
    [[nodiscard]] static core::Json dump(const std::vector<IndicatorConfig>& configs);
    //! The file text: 2-space indent, ASCII escapes, no final line break.
    [[nodiscard]] static std::string dump_text(const std::vector<IndicatorConfig>& configs);
    //! Creates missing parent folders and publishes the file atomically.
    //! OsError when it cannot be written; the previous file then stays.
    void save(const std::vector<IndicatorConfig>& configs) const;
    //! No configurations when the file is missing. A file that is not JSON or
    //! not an object also gives none (start-up must go on), with a warning in
    //! the log; an entry without "id" or "type", or whose settings are not an
    //! object, is skipped with a warning.
    [[nodiscard]] std::vector<IndicatorConfig> load() const;
    //! Removes the temporary files of saves a killed process left beside the
    //! file; returns how many.
    std::size_t remove_stale_temporaries() const;
    //! The configurations of a parsed document, as `load` reads them.
    [[nodiscard]] static std::vector<IndicatorConfig> configs_from_document(const core::Json& document);

private:
    std::filesystem::path path_;
};

}  // namespace tav::indicator_engine_v2
