// OVTTICK files: the format check, quick and full, and for a file that passes
// it the index build and the streaming cursor over the pair. Every input ends
// in ticks or in the OVTTICK, OVTINDEX, chunk cache or cursor errors.
#include <cstddef>
#include <cstdint>

#include "fuzz/storage/TickCsvSeeds.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "storage/OVTIndexBuilder.hpp"
#include "storage/ovttick_importer.hpp"
#include "storage/streaming_tick_store.hpp"

namespace {

using namespace tav::storage;

void write_seeds(const std::filesystem::path& folder) {
    int number = 0;
    for (const std::string_view csv : tav::fuzz::TICK_CSV_SEEDS) {
        const auto input = tav::fuzz::scratch_folder() / "seed.csv";
        tav::fuzz::write_seed(input, csv);
        const auto output = folder / ("import_" + std::to_string(++number) + ".ovttick");
        (void)CSVToOVTTICKImporter().import_csv(input, output, ImportOptions("EURUSD", "Dukascopy", 100000));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = tav::fuzz::input_file(data, size, "EURUSD.ovttick");
    const auto index = tav::fuzz::scratch_folder() / "EURUSD.ovtindex";
    tav::fuzz::allow_errors<OVTTICKError, OVTINDEXError, OVTChunkCacheError, TickStoreError>([&] {
        (void)ovttick_format::validate_ovttick_file(path, false);
        (void)ovttick_format::validate_ovttick_file(path, true);
        (void)OVTIndexBuilder().build(path, index, 3);
        StreamingTickStore store(path, index, 2);
        store.open();
        TickIterator ticks(store);
        while (ticks.next()) {
        }
        if (store.total_ticks() > 1) {
            (void)store.seek_tick(store.total_ticks() - 2);
            (void)store.previous_tick();
        }
    });
    return 0;
}
