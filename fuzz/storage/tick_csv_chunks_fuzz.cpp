// Tick CSVs loaded into the in-memory tick store and imported as day chunks,
// then read back by range. Every input ends in ticks or in the store's
// ValueError / TickStoreError with its message.
#include <cstddef>
#include <cstdint>

#include "core/Errors.hpp"
#include "fuzz/storage/TickCsvSeeds.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "storage/TickStore.hpp"

using namespace tav;
using namespace tav::storage;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(tav::fuzz::write_tick_csv_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = tav::fuzz::input_file(data, size, "eurusd_ticks.csv");
    tav::fuzz::allow_errors<core::ValueError, TickStoreError>([&] {
        TickStore store;
        store.open(input);
        while (store.has_next()) {
            (void)store.next_tick();
        }
    });
    const auto root = tav::fuzz::scratch_folder() / "chunks";
    std::filesystem::remove_all(root);
    tav::fuzz::allow_errors<core::ValueError, TickStoreError>([&] {
        (void)TickStore::import_csv_to_chunks(input, std::nullopt, "local_csv", 3, root);
        TickStore store;
        (void)store.load_range("EURUSD", TimeValue(std::string("1970-01-01")), TimeValue(std::string("2100-01-01")),
                               root);
    });
    return 0;
}
