// OVTINDEX side-cars: the reader, the check against a fixed valid OVTTICK
// source, and the streaming cursor over the pair. Every input ends in ticks
// or in the OVTINDEX, chunk cache or cursor errors.
#include <cstddef>
#include <cstdint>

#include "fuzz/storage/TickCsvSeeds.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "storage/OVTIndexBuilder.hpp"
#include "storage/ovttick_importer.hpp"
#include "storage/streaming_tick_store.hpp"

namespace {

using namespace tav::storage;

//! The source every index is checked against, imported once.
const std::filesystem::path& source() {
    static const std::filesystem::path path = [] {
        const auto csv = tav::fuzz::scratch_folder() / "source.csv";
        tav::fuzz::write_seed(csv, tav::fuzz::TICK_CSV_SEEDS.front());
        const auto ovttick = tav::fuzz::scratch_folder() / "source.ovttick";
        (void)CSVToOVTTICKImporter().import_csv(csv, ovttick, ImportOptions("EURUSD", "Dukascopy", 100000));
        return ovttick;
    }();
    return path;
}

void write_seeds(const std::filesystem::path& folder) {
    for (const std::uint64_t chunk_size : {1, 2, 5, 100000}) {
        (void)OVTIndexBuilder().build(source(), folder / ("chunks_of_" + std::to_string(chunk_size) + ".ovtindex"),
                                      chunk_size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    (void)source();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = tav::fuzz::input_file(data, size, "source.ovtindex");
    tav::fuzz::allow_errors<OVTINDEXError>([&] { (void)OVTIndexReader().read(path); });
    tav::fuzz::allow_errors<OVTINDEXError, OVTChunkCacheError, TickStoreError>([&] {
        (void)ovtindex_format::validate_ovtindex_file(path, source());
        StreamingTickStore store(source(), path, 2);
        store.open();
        TickIterator ticks(store);
        while (ticks.next()) {
        }
        for (std::int64_t chunk = 0; chunk < 3; ++chunk) {
            (void)store.seek_chunk(chunk);
        }
    });
    return 0;
}
