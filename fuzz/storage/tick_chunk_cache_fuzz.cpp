// The tick chunk cache over a tick file whose records were damaged after its
// index was built (a disk error, a copy cut short, a file changed by hand):
// the input's bytes replace the records, from the first on, and an input
// longer than the records leaves the file that much longer, one shorter cuts
// it where the input ends when its first byte is odd. Every chunk is read
// through the cache, with read-ahead and without. Every input ends in ticks
// or in the chunk cache's and the index check's errors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/storage/TickCsvSeeds.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "storage/OVTIndexBuilder.hpp"
#include "storage/ovtchunk_cache.hpp"
#include "storage/ovttick_importer.hpp"

namespace {

using namespace tav::storage;

struct Source {
    std::filesystem::path index;
    std::vector<char> head;     //!< header and metadata, kept as they are
    std::vector<char> records;  //!< the records as imported
};

//! A tick file of the seed rows in chunks of two ticks, and its index, made once.
const Source& source() {
    static const Source made = [] {
        Source out;
        const auto csv = tav::fuzz::scratch_folder() / "source.csv";
        tav::fuzz::write_seed(csv, tav::fuzz::TICK_CSV_SEEDS.front());
        const auto ovttick = tav::fuzz::scratch_folder() / "source.ovttick";
        (void)CSVToOVTTICKImporter().import_csv(csv, ovttick, ImportOptions("EURUSD", "Dukascopy", 100000));
        out.index = tav::fuzz::scratch_folder() / "source.ovtindex";
        (void)OVTIndexBuilder().build(ovttick, out.index, 2);
        std::ifstream in(ovttick, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t first = ChunkLoader(ovttick, out.index).index().entries.front().byte_offset;
        out.head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first));
        out.records.assign(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end());
        return out;
    }();
    return made;
}

void write_seeds(const std::filesystem::path& folder) {
    const Source& made = source();
    tav::fuzz::write_seed(folder / "records.bin", std::string(made.records.begin(), made.records.end()));
    std::string torn(made.records.begin(), made.records.end());
    torn[0] = '\x01';  // odd: the file ends with the input
    torn.resize(torn.size() - 7);
    tav::fuzz::write_seed(folder / "torn.bin", torn);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    (void)source();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Source& made = source();
    std::vector<char> bytes = made.head;
    std::vector<char> records = made.records;
    const bool cut = size > 0 && (data[0] & 1) != 0;
    if (size > records.size() || cut) {
        records.resize(size);
    }
    std::copy(data, data + size, records.begin());
    bytes.insert(bytes.end(), records.begin(), records.end());
    const auto ovttick = tav::fuzz::input_file(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                               "damaged.ovttick");
    for (const bool prefetch : {false, true}) {
        tav::fuzz::allow_errors<OVTChunkCacheError, OVTINDEXError, OVTTICKError>([&] {
            ChunkCache cache(ovttick, made.index, 2, prefetch);
            for (std::int64_t chunk = 0; chunk <= cache.chunk_count(); ++chunk) {
                tav::fuzz::allow_errors<OVTChunkCacheError>([&] { (void)cache.get_chunk(chunk); });
            }
        });
    }
    return 0;
}
