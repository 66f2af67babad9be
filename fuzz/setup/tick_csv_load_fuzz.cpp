// A tick CSV chosen in the replay setup, loaded as the background load does:
// the whole file into a tick store, then one-minute candles of it. Every
// input ends in candles or in the load's one TickCsvLoadError.
#include <cstddef>
#include <cstdint>

#include "fuzz/storage/TickCsvSeeds.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "setup/TickCsvLoadJob.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(tav::fuzz::write_tick_csv_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = tav::fuzz::input_file(data, size, "EURUSD_ticks.csv");
    tav::fuzz::allow_errors<tav::setup::TickCsvLoadError>([&] { (void)tav::setup::run_tick_csv_load(path); });
    return 0;
}
