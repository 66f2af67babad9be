// app/shell_resources.hpp
//
// Where the shell finds its images. Assets are looked up in the folder
// "assets" under the resource root first (an installation may ship its own
// artwork there) and then among the images compiled into the program as Qt
// resources (":/app/assets/..."), so a bare build still has its glyphs and
// icon. No asset is required: a reader that gets an empty path falls back.
#pragma once

#include <QString>
#include <filesystem>

namespace tav::app {

//! Paths under the assets folder.
inline constexpr const char* APP_ICON_ICO_PATH = "icons/tavrello.ico";
inline constexpr const char* APP_ICON_PATH = "icons/tavrello_icon.png";
inline constexpr const char* APP_LOGO_PATH = "logos/tavrello_mark.png";
inline constexpr const char* APP_STARTUP_LOGO_PATH = APP_LOGO_PATH;
inline constexpr const char* APP_SPLASH_PATH = "splash/tavrello_splash.png";

//! The resource root: the parent of the folder holding the program.
[[nodiscard]] std::filesystem::path resource_root();
//! `resource_root()/"assets"`, unless overridden (tests, benchmarks).
[[nodiscard]] std::filesystem::path app_assets_dir();
//! Points the lookup at another assets folder; an empty path restores the default.
void set_app_assets_dir(const std::filesystem::path& folder);
//! Whether the compiled-in images take part in the lookup (tests switch them off).
void set_builtin_assets_enabled(bool enabled);

//! The first existing file for `relative` (on disk, then compiled in), or "".
[[nodiscard]] QString find_app_asset(const char* relative);

}  // namespace tav::app
