// The indicator library's favourites, "indicator_favorites.json": any content
// loads (an unusable file as no favourites, unknown types dropped), and what
// loads can be changed and saved again.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/support/FuzzInput.hpp"
#include "indicators/IndicatorFavoriteManager.hpp"
#include "indicators/IndicatorLibraryRegistry.hpp"

namespace {

using namespace tav::indicators;

const IndicatorLibraryRegistry& favorites_registry() {
    static const IndicatorLibraryRegistry registry(builtin_indicator_library_entries());
    return registry;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        const auto file = tav::fuzz::scratch_folder() / "seed" / "indicator_favorites.json";
        std::filesystem::create_directories(file.parent_path());
        IndicatorFavoriteManager favorites(favorites_registry(), file);
        (void)favorites.set_favorite("SMA", true);
        (void)favorites.set_favorite("MACD", true);
        tav::fuzz::copy_seed(file, folder / "indicator_favorites.json");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = tav::fuzz::input_file(data, size, "indicator_favorites.json");
    IndicatorFavoriteManager favorites(favorites_registry(), file);
    (void)favorites.toggle("RSI");
    IndicatorFavoriteManager again(favorites_registry(), file);
    (void)again.favorite_ids();
    return 0;
}
