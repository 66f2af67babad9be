// news/NewsManagerSettings.hpp
//
// The News Manager's own settings, kept in the workspace's Config folder as
// "news_manager.json": for now the host of the weekly calendar export, whose
// "/ff_calendar_thisweek.{json,csv,xml}" the Download action fetches over
// HTTPS. A missing or unreadable file reads as the defaults.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tav::news {

inline constexpr std::string_view NEWS_MANAGER_SETTINGS_FILE_NAME = "news_manager.json";
//! The public host of the weekly calendar export.
inline constexpr std::string_view DEFAULT_NEWS_EXPORT_HOST = "nfs.faireconomy.media";

struct NewsManagerSettings {
    std::string export_host{DEFAULT_NEWS_EXPORT_HOST};

    friend bool operator==(const NewsManagerSettings&, const NewsManagerSettings&) = default;
};

//! "<application root>/workspace/Config/news_manager.json".
[[nodiscard]] std::filesystem::path news_manager_settings_file(const std::filesystem::path& project_root);

//! The stored settings; the defaults for a file that is missing, unreadable or not an object,
//! and the default host for an empty or non-text "export_host". The temporary file of a save
//! a killed process left beside the file is removed.
[[nodiscard]] NewsManagerSettings load_news_manager_settings(const std::filesystem::path& file);

//! Publishes the settings atomically, creating the folder; throws core::OsError on failure.
void save_news_manager_settings(const std::filesystem::path& file, const NewsManagerSettings& settings);

}  // namespace tav::news
