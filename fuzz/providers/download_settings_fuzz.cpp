// The user's Dukascopy download settings, "dukascopy_download_settings.json":
// any content loads (the defaults for what cannot be used), and the backend
// and Rezir address it gives route a download or are refused with the
// project's own errors, as a download would.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/data_source_manager/DukascopyDownloadSettings.hpp"
#include "providers/http/HttpErrors.hpp"
#include "providers/http/HttpsSession.hpp"
#include "providers/rezir_downloader/RezirHttpSession.hpp"

namespace {

using namespace tav;
using namespace tav::providers::dukascopy;

std::optional<std::string> no_environment(const std::string&) { return std::nullopt; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        const auto config = tav::fuzz::scratch_folder() / "seed";
        save_dukascopy_download_settings(config, {DukascopyBackend::REZIR, "https://rezir.example.com:8443/api"});
        tav::fuzz::copy_seed(config / DUKASCOPY_DOWNLOAD_SETTINGS_FILE, folder / "rezir.json");
        save_dukascopy_download_settings(config, {DukascopyBackend::LEGACY, ""});
        tav::fuzz::copy_seed(config / DUKASCOPY_DOWNLOAD_SETTINGS_FILE, folder / "legacy.json");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto config = tav::fuzz::scratch_folder() / "config";
    std::filesystem::create_directories(config);
    tav::fuzz::write_file(config / DUKASCOPY_DOWNLOAD_SETTINGS_FILE, {data, size});
    const DukascopyDownloadSettings settings = load_dukascopy_download_settings(config);
    (void)effective_dukascopy_backend(no_environment, settings);
    const std::string address = effective_rezir_address(no_environment, settings);
    if (!address.empty()) {
        // The Rezir session's base, and the check every request makes of its address.
        const std::string base = providers::rezir::normalize_rezir_base_url(address);
        fuzz::allow_errors<providers::http::UrlError>([&] { providers::http::require_https_url(base + "/ticks"); });
    }
    // What loads is saved again, or refused as the settings dialog refuses it.
    fuzz::allow_errors<core::ValueError>([&] { save_dukascopy_download_settings(config, settings); });
    return 0;
}
