// app/manual_resources.hpp
//
// Finding and opening the user manual, a PDF delivered beside the program.
// It is looked up only in fixed install locations: the executable's folder,
// the folder a packaged build unpacks into (and its "release" subfolder), and
// the "release" folder under the application's root.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::app {

inline constexpr std::string_view MANUAL_FILENAME = "Tavrello_User_Manual.pdf";
//! The manual's type, for the application that opens it.
inline constexpr std::string_view MANUAL_MIME_TYPE = "application/pdf";

//! Where the program lives; every field may be missing.
struct ManualLocations {
    //! The folder that holds the executable.
    std::optional<std::filesystem::path> executable_dir;
    //! The folder the packaged program unpacks its files into, when it has one.
    std::optional<std::filesystem::path> unpack_dir;
    //! The application's root folder (the parent of the program's folder).
    std::optional<std::filesystem::path> application_root;
};

//! The candidate manual paths in order, each absolute with links resolved and
//! each location once (the first occurrence stays).
[[nodiscard]] std::vector<std::filesystem::path> user_manual_candidates(const ManualLocations& locations);

//! The locations of this running program (from the executable's path).
[[nodiscard]] ManualLocations running_program_locations();

//! The candidates of the running program.
[[nodiscard]] std::vector<std::filesystem::path> user_manual_candidates();

//! The first candidate that is an existing regular file, absolute with links
//! resolved. An empty sequence searches the running program's candidates.
[[nodiscard]] std::optional<std::filesystem::path> find_user_manual(
    const std::vector<std::filesystem::path>& candidates = {});

//! Why the manual did not open: with the manual found among the candidates,
//! that no application opens PDF files and where the manual is; else that
//! the installation has none.
[[nodiscard]] std::string manual_failure_text(const std::vector<std::filesystem::path>& candidates = {});

//! Finds the manual and hands its path to `opener`; true only when a manual
//! was found and the opener reported success. Never throws.
[[nodiscard]] bool open_user_manual(const std::function<bool(const std::string&)>& opener,
                                    const std::vector<std::filesystem::path>& candidates = {});

}  // namespace tav::app
