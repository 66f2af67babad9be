// The conversion pack store's own files: the index of packs, the readiness
// records and the diagnostics log. The same input is each of the three files.
// A file that cannot be read ends in FxcpFormatError; an index entry that
// names a pack outside the store or a changed pack is never used.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/Errors.hpp"
#include "core/UtcTime.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/FxcpStore.hpp"

namespace {

using namespace tav;
using namespace tav::instruments;

constexpr long long FXCP_STORE_FUZZ_HOUR_NS = 3'600'000'000'000LL;
constexpr long long FXCP_STORE_FUZZ_START_NS = 1'709'251'200'000'000'000LL;  // 2024-03-01T00:00:00Z

void write_fxcp_store_seeds(const std::filesystem::path& folder) {
    FxcpStore store(tav::fuzz::scratch_folder() / "seed");
    (void)store.write_segment("USDJPY", "Dukascopy", core::from_epoch_ns(FXCP_STORE_FUZZ_START_NS),
                              core::from_epoch_ns(FXCP_STORE_FUZZ_START_NS + 12 * FXCP_STORE_FUZZ_HOUR_NS),
                              std::vector<std::int64_t>{FXCP_STORE_FUZZ_START_NS}, std::vector<double>{150.125},
                              "vaza_tick_mid", "feed");
    store.record_readiness("EURJPY|dukascopy|2024-03-01", core::Json{{"state", "ready"}, {"segments", 1}});
    store.record_diagnostic(core::Json{{"event", "PACK_WRITTEN"}, {"pair", "USDJPY"}});
    tav::fuzz::copy_seed(store.index_path(), folder / "index.json");
    tav::fuzz::copy_seed(store.readiness_path(), folder / "readiness.json");
    tav::fuzz::copy_seed(store.diagnostics_path(), folder / "diagnostics.json");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_fxcp_store_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path internal = tav::fuzz::scratch_folder() / "internal";
    std::filesystem::remove_all(internal);
    const FxcpStore store(internal);
    for (const auto* path : {&store.index_path(), &store.readiness_path(), &store.diagnostics_path()}) {
        std::filesystem::create_directories(path->parent_path());
        tav::fuzz::write_file(*path, {data, size});
    }
    const core::UtcTimeNs start = core::from_epoch_ns(FXCP_STORE_FUZZ_START_NS);
    const core::UtcTimeNs end = core::from_epoch_ns(FXCP_STORE_FUZZ_START_NS + 6 * FXCP_STORE_FUZZ_HOUR_NS);
    tav::fuzz::allow_errors<FxcpError>([&] { (void)store.segments(); });
    tav::fuzz::allow_errors<FxcpError>([&] { (void)store.covering("USDJPY", "Dukascopy", start, end); });
    tav::fuzz::allow_errors<FxcpError>([&] { (void)store.missing_intervals("USDJPY", "Dukascopy", start, end); });
    tav::fuzz::allow_errors<FxcpError>([&] { (void)store.readiness("EURJPY|dukascopy|2024-03-01"); });
    tav::fuzz::allow_errors<FxcpError>([&] { (void)store.diagnostics(); });
    return 0;
}
