// The Dukascopy instrument list: the service's JSON answer, read for its
// forex pairs as a refresh reads it, and the catalogue's cache file. An
// answer that is not JSON fails the refresh with the reader's ValueError; any
// cache loads (a file to ignore gives the bundled pairs), and a refresh with
// the answer's pairs writes a cache that loads them back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(folder / "answer.json",
                              R"([{"id":"EUR/USD","name":"EUR/USD","group":"FX_MAJORS"},)"
                              R"({"id":"XAU/USD","name":"XAU/USD"},{"id":"usdjpy"},{"name":"GBP-CHF","id":7}])");
        const auto cache = tav::fuzz::scratch_folder() / "seed" / "dukascopy_forex_catalog.json";
        std::filesystem::create_directories(cache.parent_path());
        tav::providers::dukascopy::DukascopyForexCatalog catalog(
            cache, [] { return std::vector<std::string>{"EURUSD", "USDJPY"}; });
        (void)catalog.refresh();
        tav::fuzz::copy_seed(cache, folder / "cache.json");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tav;
    using namespace tav::providers::dukascopy;
    std::optional<std::vector<std::string>> answered;
    fuzz::allow_errors<core::ValueError, core::TypeError>([&] {
        const core::Json answer = core::parse_json(fuzz::as_text(data, size));
        if (answer.is_array()) {
            answered = forex_symbols_from_payload(answer);
        }
    });

    const auto cache = fuzz::input_file(data, size, "dukascopy_forex_catalog.json");
    DukascopyForexCatalog catalog(cache, [&] { return answered.value_or(std::vector<std::string>{}); });
    (void)catalog.status();
    (void)catalog.generic_forex_config();
    if (answered && !answered->empty()) {
        fuzz::allow_errors<core::RuntimeError>([&] { (void)catalog.refresh(); });
        // The next start reads the cache back, with the bundled pairs beside it.
        const DukascopyForexCatalog reloaded(cache);
        for (const std::string& pair : catalog.symbols()) {
            if (!reloaded.contains(pair)) {
                __builtin_trap();  // the cache does not read back as written
            }
        }
    }
    return 0;
}
