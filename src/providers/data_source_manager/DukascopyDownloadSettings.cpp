// providers/data_source_manager/DukascopyDownloadSettings.cpp
#include "providers/data_source_manager/DukascopyDownloadSettings.hpp"

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"
#include "core/StaleTemporaries.hpp"

namespace tav::providers::dukascopy {

namespace {

std::optional<std::string> download_settings_variable(const storage::EnvironmentLookup& environment,
                                                      const std::string& name) {
    if (!environment) {
        return std::nullopt;
    }
    std::optional<std::string> value = environment(name);
    if (!value || core::trim_ascii(*value).empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

DukascopyDownloadSettings load_dukascopy_download_settings(const std::filesystem::path& config_folder) {
    DukascopyDownloadSettings settings;
    const std::filesystem::path path = config_folder / DUKASCOPY_DOWNLOAD_SETTINGS_FILE;
    // What a save a killed process left beside the file.
    (void)core::remove_stale_temporaries_of(path, core::temp_names::hidden_unique());
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return settings;
    }
    core::Json stored;
    try {
        stored = core::read_json_file(path);
    } catch (const core::Error&) {
        return settings;
    }
    if (!stored.is_object()) {
        return settings;
    }
    if (const auto backend = stored.find("backend"); backend != stored.end() && backend->is_string()) {
        try {
            const std::string text = backend->get<std::string>();
            if (!core::trim_ascii(text).empty()) {
                settings.backend = normalize_backend(text);
            }
        } catch (const core::ValueError&) {
            // An unknown name leaves the default road.
        }
    }
    if (const auto address = stored.find("rezir_address"); address != stored.end() && address->is_string()) {
        settings.rezir_address = core::trim_ascii(address->get<std::string>());
    }
    return settings;
}

void save_dukascopy_download_settings(const std::filesystem::path& config_folder,
                                      const DukascopyDownloadSettings& settings) {
    const std::string address(core::trim_ascii(settings.rezir_address));
    if (!address.empty() && !core::ascii_lower(address).starts_with("https://")) {
        throw core::ValueError(std::string(REZIR_ADDRESS_NOT_HTTPS_MESSAGE));
    }
    core::Json stored = core::Json::object();
    stored["backend"] = settings.backend ? std::string(backend_text(*settings.backend)) : std::string();
    stored["rezir_address"] = address;
    std::filesystem::create_directories(config_folder);
    core::publish_text_atomically(config_folder / DUKASCOPY_DOWNLOAD_SETTINGS_FILE,
                                  core::dump_json(stored, core::JsonStyle::indented(2)) + "\n");
}

std::string effective_rezir_address(const storage::EnvironmentLookup& environment,
                                    const DukascopyDownloadSettings& settings) {
    if (const auto variable = download_settings_variable(environment, "OVT_REZIR_SERVER_URL")) {
        return std::string(core::trim_ascii(*variable));
    }
    return std::string(core::trim_ascii(settings.rezir_address));
}

DukascopyBackend effective_dukascopy_backend(const storage::EnvironmentLookup& environment,
                                             const DukascopyDownloadSettings& settings) {
    if (const auto variable = download_settings_variable(environment, "OVT_DUKASCOPY_BACKEND")) {
        return normalize_backend(variable);
    }
    if (settings.backend) {
        return *settings.backend;
    }
    return effective_rezir_address(environment, settings).empty() ? DukascopyBackend::AUTO : DukascopyBackend::REZIR;
}

}  // namespace tav::providers::dukascopy
