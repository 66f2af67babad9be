// providers/data_source_manager/DukascopyDownloadSettings.hpp
//
// The user's Dukascopy download settings, kept in the workspace's Config
// folder as "dukascopy_download_settings.json": which backend serves a
// download and the HTTPS address of the Rezir service. Every new download
// reads them; OVT_DUKASCOPY_BACKEND and OVT_REZIR_SERVER_URL win when set.
//
// With no backend chosen anywhere, a download goes to REZIR only when a Rezir
// address is known; without one it routes as AUTO, which starts on the hourly
// datafeed, so a fresh install downloads without any setting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "providers/data_source_manager/DukascopyBackend.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::providers::dukascopy {

inline constexpr std::string_view DUKASCOPY_DOWNLOAD_SETTINGS_FILE = "dukascopy_download_settings.json";
inline constexpr std::string_view REZIR_ADDRESS_NOT_HTTPS_MESSAGE =
    "Enter the Rezir address as an HTTPS address, for example https://rezir.example.com.";

struct DukascopyDownloadSettings {
    //! Absent: the default road (see the file comment).
    std::optional<DukascopyBackend> backend;
    //! Empty: no Rezir service configured.
    std::string rezir_address;

    bool operator==(const DukascopyDownloadSettings&) const = default;
};

//! The settings of `config_folder`; a missing, unreadable or malformed file
//! (or an unknown backend name in it) gives the defaults for that field. The
//! temporary files of saves a killed process left beside the file are removed.
[[nodiscard]] DukascopyDownloadSettings load_dukascopy_download_settings(const std::filesystem::path& config_folder);

//! Publishes the settings atomically. core::ValueError with
//! REZIR_ADDRESS_NOT_HTTPS_MESSAGE for a non-empty address that is not https.
void save_dukascopy_download_settings(const std::filesystem::path& config_folder,
                                      const DukascopyDownloadSettings& settings);

//! OVT_REZIR_SERVER_URL when set and not blank, else the settings' address (trimmed).
[[nodiscard]] std::string effective_rezir_address(const storage::EnvironmentLookup& environment,
                                                  const DukascopyDownloadSettings& settings);

//! OVT_DUKASCOPY_BACKEND when set and not blank (an unknown name fails as
//! `normalize_backend`), else the settings' backend, else REZIR with a
//! Rezir address and AUTO without one.
[[nodiscard]] DukascopyBackend effective_dukascopy_backend(const storage::EnvironmentLookup& environment,
                                                           const DukascopyDownloadSettings& settings);

}  // namespace tav::providers::dukascopy
