// storage/ApplicationLayout.hpp
//
// Where the program lives and, from that, where its portable workspace is.
// The workspace is always the folder "workspace" in the application's root
// folder (the parent of the folder that holds the program); nothing the user
// chooses moves it. The layout is a value so that tests and benchmarks can
// place a whole application root on a temporary folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tav::storage {

//! Reads one environment variable; an absent variable gives nullopt.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

//! The lookup over the real process environment.
[[nodiscard]] EnvironmentLookup process_environment();

//! The fixed folders of one installation. All paths are absolute.
struct ApplicationLayout {
    std::filesystem::path source_directory;     //!< the folder holding the program's own modules
    std::filesystem::path project_root;         //!< its parent, the application's root folder
    std::filesystem::path workspace_directory;  //!< project_root / "workspace"
    std::filesystem::path settings_path;        //!< workspace / "Config" / "settings.json"

    //! The layout of a program whose modules live in `source_directory`
    //! (made absolute and resolved; it need not exist).
    [[nodiscard]] static ApplicationLayout from_source_directory(const std::filesystem::path& source_directory);
    //! The layout of an application root whose program sits in root/"bin",
    //! as the build lays it out.
    [[nodiscard]] static ApplicationLayout from_project_root(const std::filesystem::path& project_root);
    //! The layout of the running program; computed once, on first use.
    [[nodiscard]] static const ApplicationLayout& of_running_program();
};

//! The running program's folders, fixed for the life of the process.
extern const std::filesystem::path SOURCE_DIRECTORY;
extern const std::filesystem::path PROJECT_ROOT;
extern const std::filesystem::path WORKSPACE_DIRECTORY;
extern const std::filesystem::path SETTINGS_PATH;

}  // namespace tav::storage
