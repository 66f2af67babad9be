// OVTINDEX side-cars: the reader, the check against a fixed valid OVTTICK
// source, and the streaming cursor over the pair. Every input ends in ticks
// or in the OVTINDEX, chunk cache or cursor errors.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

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

//! Where an index names its source file's UUID, and that UUID of source():
//! the source is imported afresh in every run, under a new UUID, so the seeds
//! made in an earlier run name another one.
constexpr std::size_t SOURCE_UUID_AT = 20;
constexpr std::size_t UUID_SIZE = 16;

const std::vector<std::uint8_t>& source_uuid() {
    static const std::vector<std::uint8_t> uuid = [] {
        const auto index = tav::fuzz::scratch_folder() / "uuid_probe.ovtindex";
        (void)OVTIndexBuilder().build(source(), index, 100000);
        std::ifstream in(index, std::ios::binary);
        std::vector<std::uint8_t> bytes(SOURCE_UUID_AT + UUID_SIZE);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return std::vector<std::uint8_t>(bytes.begin() + SOURCE_UUID_AT, bytes.end());
    }();
    return uuid;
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
    (void)source_uuid();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs of even size name this run's source, so the checks past that
    // binding are reached; odd ones keep the UUID they have.
    std::vector<std::uint8_t> bytes(data, data + size);
    if (size % 2 == 0 && size >= SOURCE_UUID_AT + UUID_SIZE) {
        std::copy(source_uuid().begin(), source_uuid().end(), bytes.begin() + SOURCE_UUID_AT);
    }
    const auto path = tav::fuzz::input_file(bytes.data(), bytes.size(), "source.ovtindex");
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
