// The News Manager's settings file, "news_manager.json": any content reads as
// settings (the defaults for what it cannot use), and the host it gives
// makes the feed's addresses without raising.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/support/FuzzInput.hpp"
#include "news/ForexFactoryProvider.hpp"
#include "news/NewsManagerSettings.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        const auto file = tav::fuzz::scratch_folder() / "seed" / "news_manager.json";
        tav::news::save_news_manager_settings(file, tav::news::NewsManagerSettings{"calendar.example.com"});
        tav::fuzz::copy_seed(file, folder / "news_manager.json");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = tav::fuzz::input_file(data, size, "news_manager.json");
    const tav::news::NewsManagerSettings settings = tav::news::load_news_manager_settings(file);
    (void)tav::news::forex_factory_export_endpoints(settings.export_host);
    return 0;
}
