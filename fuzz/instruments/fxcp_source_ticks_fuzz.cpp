// The tick container a conversion preparation is handed for a pair (a
// download or a file of the library), packed as the preparation packs it: the
// last tick at or before the start opens the pack, the ticks to the end
// follow as mid prices. Every input ends in a pack or in the preparation's
// and the container's errors.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "instruments/FxcpPreparationService.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav;
using namespace tav::instruments;

// 2024-03-01T00:00:00Z.
constexpr std::int64_t START_NS = 1'709'251'200'000'000'000LL;

void write_seeds(const std::filesystem::path& folder) {
    const auto write = [&](const char* name, std::size_t count, std::uint32_t chunk_size, std::int64_t step_ns) {
        core::Json metadata = core::Json::object();
        metadata["symbol"] = "USDJPY";
        metadata["provider"] = "Dukascopy";
        metadata["timeframe"] = "Tick";
        metadata["data_type"] = "tick";
        metadata["total_tick_count"] = count;
        std::vector<storage::VAZATickRecord> records;
        for (std::size_t i = 0; i < count; ++i) {
            const double bid = 150.1 + 0.01 * static_cast<double>(i);
            records.push_back({START_NS - 60'000'000'000LL + static_cast<std::int64_t>(i) * step_ns, bid, bid + 0.02,
                               1.0});
        }
        storage::OVTBinaryWriter writer(folder / name, metadata, chunk_size);
        writer.open();
        writer.write_records(records);
        writer.close();
    };
    write("before_and_through.vaza", 8, 3, 1'800'000'000'000LL);
    write("all_after_start.vaza", 3, 4, 1'000'000'000LL);
    write("empty.vaza", 0, 4, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path internal = fuzz::scratch_folder() / "internal";
    std::filesystem::remove_all(internal);
    const auto path = fuzz::input_file(data, size, "USDJPY_ticks.vaza");
    FxcpPreparationService service(FxcpStore(internal), "dukascopy", {}, fuzz::scratch_folder() / "logs");
    const core::UtcTime start{std::chrono::duration_cast<core::Microseconds>(std::chrono::nanoseconds(START_NS))};
    fuzz::allow_errors<core::Error>([&] {
        (void)service.pack_source("USDJPY", FxcpAcquisition(path, "dukascopy"), start, start + std::chrono::hours(2));
    });
    return 0;
}
