// replay/ReplayDataPaths.hpp
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tav::replay {

//! The streaming source a tick replay opens, derived from the chosen file by
//! replacing its last extension.
struct ReplayDataPaths {
    std::filesystem::path ovttick_path;
    std::filesystem::path ovtindex_path;
    std::optional<std::filesystem::path> csv_path;
    std::optional<std::filesystem::path> vaza_path;
    //! "vaza" when the replay streams from the container, else "ovttick".
    std::string preferred_source = "ovttick";
    //! The CSV was converted in this run.
    bool converted = false;
    //! The index was built in this run.
    bool index_built = false;

    bool operator==(const ReplayDataPaths&) const = default;
};

}  // namespace tav::replay
