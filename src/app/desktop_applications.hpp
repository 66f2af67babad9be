// app/desktop_applications.hpp
//
// Whether the desktop has an application for a type of file, answered from
// the freedesktop.org files the desktop's own launcher reads: the desktop
// entries under each data folder's "applications" (their MimeType lists) and
// the associations of the mimeapps.list and mimeinfo.cache files. The
// launcher (xdg-open) starts and reports success whether or not anything
// opens the file, so its answer alone cannot say that nothing happened.
//
// Only files are read; nothing is run.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::app {

//! The XDG base directories: where desktop data and settings live.
struct XdgDirectories {
    std::filesystem::path data_home;
    std::vector<std::filesystem::path> data_dirs;
    std::filesystem::path config_home;
    std::vector<std::filesystem::path> config_dirs;
};

//! The folders as the environment names them ($XDG_DATA_HOME, $XDG_DATA_DIRS,
//! $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS), with the desktop's usual defaults
//! under $HOME, /usr/local/share:/usr/share and /etc/xdg for the unset ones.
[[nodiscard]] XdgDirectories xdg_directories(
    const std::function<std::optional<std::string>(const std::string&)>& environment);

//! The folders of this process's environment.
[[nodiscard]] XdgDirectories xdg_directories();

//! True when a desktop entry that is not hidden declares `mime_type`, or an
//! association names an existing such entry for it. Unreadable files count
//! as absent.
[[nodiscard]] bool desktop_application_opens(std::string_view mime_type, const XdgDirectories& directories);

}  // namespace tav::app
