// The broker's instrument list as the cache keeps it between runs. A file
// that does not read back as the cache wrote it is discarded as corrupted
// (the cache then starts empty); nothing the file holds may escape.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "fuzz/support/FuzzInput.hpp"
#include "providers/zerodha/InstrumentMasterCache.hpp"
#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"

namespace {

using namespace tav::providers::zerodha;

InstrumentMasterCacheOptions instrument_master_cache_options(const std::filesystem::path& path) {
    InstrumentMasterCacheOptions options;
    options.provider_version = "3";
    options.storage_path = path;
    return options;
}

void write_instrument_master_cache_seeds(const std::filesystem::path& folder) {
    const std::filesystem::path path = tav::fuzz::scratch_folder() / "seed" / "zerodha.json";
    std::filesystem::create_directories(path.parent_path());
    InstrumentMasterCache cache("zerodha", instrument_master_cache_options(path));
    (void)cache.ensure([] {
        return parse_zerodha_instrument_master(
            "instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,lot_size,"
            "instrument_type,segment,exchange\n"
            "738561,2885,RELIANCE,\"RELIANCE INDUSTRIES\",0,,0,0.05,1,EQ,NSE,NSE\n"
            "256265,1001,NIFTY 50,,0,,0,0,0,EQ,INDICES,NSE\n"
            "12517890,48898,NIFTY24MAR22000CE,NIFTY,0,2024-03-28,22000,0.05,50,CE,NFO-OPT,NFO\n");
    });
    tav::fuzz::copy_seed(path, folder / "zerodha.json");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_instrument_master_cache_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = tav::fuzz::input_file(data, size, "zerodha.json");
    InstrumentMasterCache cache("zerodha", instrument_master_cache_options(path));
    (void)cache.status().to_json();
    (void)cache.records();
    std::filesystem::remove(std::filesystem::path(path.string() + ".corrupt"));
    return 0;
}
