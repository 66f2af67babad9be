// Tick CSVs imported into OVTTICK files. Every input ends in a published file
// that passes the full format check, or in the importer's own error with
// nothing published.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/storage/TickCsvSeeds.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "storage/ovttick_importer.hpp"

using namespace tav::storage;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(tav::fuzz::write_tick_csv_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = tav::fuzz::input_file(data, size, "ticks.csv");
    const auto output = tav::fuzz::scratch_folder() / "out" / "ticks.ovttick";
    std::filesystem::remove(output);
    // Odd sizes take the general decimal path of a scale that is no power of ten.
    ImportOptions options("EURUSD", "Dukascopy", size % 2 == 0 ? 100000 : 25000);
    if (size % 3 == 0) {
        options.naive_timestamp_policy = std::string(NAIVE_TIMESTAMP_REJECT);
    }
    bool imported = false;
    tav::fuzz::allow_errors<OVTTICKImportError>([&] {
        (void)CSVToOVTTICKImporter().import_csv(input, output, options);
        imported = true;
    });
    if (imported) {
        (void)ovttick_format::validate_ovttick_file(output, true);  // a published file is always valid
    } else if (std::filesystem::exists(output)) {
        std::abort();  // a refused import publishes nothing
    }
    return 0;
}
