// app/WorkspaceLayoutManager.hpp
//
// The layout of a main window as a small JSON structure, and back: the
// window's geometry and its dock and toolbar state as base64 text, the
// visibility of every named dock, and an "extra" mapping the window supplies.
// A saved simulation carries the workspace window's layout under
// "workspace_state". Applying never raises for stored data: each bad or
// missing part is skipped on its own. GUI thread only.
#pragma once

#include <filesystem>

#include "core/Json.hpp"

class QMainWindow;

namespace tav::app {

inline constexpr const char* WORKSPACE_LAYOUT_FILE_NAME = "workspace.json";

class WorkspaceLayoutManager {
public:
    //! `path` is the file of the file form; the default is "workspace.json"
    //! in the workspace's Config folder. The temporary files of saves a
    //! killed process left beside it are removed.
    explicit WorkspaceLayoutManager(std::filesystem::path path = default_path());

    [[nodiscard]] static std::filesystem::path default_path();
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    //! {"version": 1, "geometry", "state", "docks", "extra"}.
    [[nodiscard]] core::Json capture(const QMainWindow& window, const core::Json& extra_state = core::Json()) const;
    //! Applies what is usable of `payload` and returns its extra state (an empty object when none).
    core::Json apply(QMainWindow& window, const core::Json& payload) const;

    //! The file form (not used by the application itself).
    void save(const QMainWindow& window, const core::Json& extra_state = core::Json()) const;
    core::Json restore(QMainWindow& window) const;

private:
    std::filesystem::path path_;
};

}  // namespace tav::app
