#include "news/NewsManagerSettings.hpp"

#include <system_error>

#include "core/IsoTime.hpp"
#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/StaleTemporaries.hpp"

namespace tav::news {

namespace {

core::TempNameScheme news_settings_temp_name() { return core::temp_names::suffix(".tmp"); }

}  // namespace

std::filesystem::path news_manager_settings_file(const std::filesystem::path& project_root) {
    return project_root / "workspace" / "Config" / std::string(NEWS_MANAGER_SETTINGS_FILE_NAME);
}

NewsManagerSettings load_news_manager_settings(const std::filesystem::path& file) {
    NewsManagerSettings settings;
    // What a save a killed process left beside the file.
    (void)core::remove_stale_temporaries_of(file, news_settings_temp_name());
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return settings;
    }
    core::Json document;
    try {
        document = core::read_json_file(file);
    } catch (const std::exception&) {
        return settings;
    }
    if (const core::Json* host = document.is_object() ? core::find_key(document, "export_host") : nullptr;
        host != nullptr && host->is_string() && !core::trim_ascii(host->get_ref<const std::string&>()).empty()) {
        settings.export_host = std::string(core::trim_ascii(host->get_ref<const std::string&>()));
    }
    return settings;
}

void save_news_manager_settings(const std::filesystem::path& file, const NewsManagerSettings& settings) {
    if (const std::filesystem::path folder = file.parent_path(); !folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            core::throw_os_error("Could not create folder", folder.string(), error.value());
        }
    }
    const core::Json document = {{"export_host", settings.export_host}};
    core::publish_text_atomically(file, core::dump_json(document, core::JsonStyle::indented(2)) + "\n",
                                  core::AtomicFileOptions{}.with_temp_name(news_settings_temp_name()));
}

}  // namespace tav::news
