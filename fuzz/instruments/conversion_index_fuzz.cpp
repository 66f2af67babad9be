// The index of the internal conversion datasets. A damaged index ends in
// ConversionContextError; an entry whose file lies outside the store, is
// missing or has changed is never chosen.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "core/UtcTime.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/InternalForexConversionStore.hpp"

namespace {

using namespace tav;
using namespace tav::instruments;

constexpr long long CONVERSION_INDEX_FUZZ_START_NS = 1'709'251'200'000'000'000LL;  // 2024-03-01T00:00:00Z

void write_conversion_index_seeds(const std::filesystem::path& folder) {
    const InternalForexConversionStore store(tav::fuzz::scratch_folder() / "seed");
    const std::filesystem::path candles = store.root() / "Providers/dukascopy/USDJPY/usdjpy_m1.csv";
    std::filesystem::create_directories(candles.parent_path());
    std::ofstream(candles) << "time,open\n2024-03-01 00:00:00,150.5\n2024-03-02T00:00:00Z,151\n";
    (void)store.register_candle_csv(candles, "USDJPY", "dukascopy", "M1");
    tav::fuzz::copy_seed(store.index_path(), folder / "conversion_index.json");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_conversion_index_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InternalForexConversionStore store = [] {
        const std::filesystem::path root = tav::fuzz::scratch_folder() / "conversion";
        std::filesystem::create_directories(root);
        return InternalForexConversionStore(root);
    }();
    tav::fuzz::write_file(store.index_path(), {data, size});
    tav::fuzz::allow_errors<ConversionContextError>([&] {
        for (const auto& entry : store.entries()) {
            (void)entry.start();
            (void)entry.end();
        }
        (void)store.find_covering("USDJPY", "dukascopy", core::from_epoch_ns(CONVERSION_INDEX_FUZZ_START_NS),
                                  core::from_epoch_ns(CONVERSION_INDEX_FUZZ_START_NS + 3'600'000'000'000LL));
    });
    return 0;
}
