// The broker's instrument list (a CSV download). Bad rows are counted, never
// fatal; only a list cut short inside a quoted field is refused.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(
            folder / "instruments.csv",
            "instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,lot_size,"
            "instrument_type,segment,exchange\n"
            "738561,2885,RELIANCE,\"RELIANCE INDUSTRIES\",0,,0,0.05,1,EQ,NSE,NSE\n"
            "256265,1001,NIFTY 50,,0,,0,0,0,EQ,INDICES,NSE\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tav::fuzz::allow_errors<tav::core::ValueError>([&] {
        (void)tav::providers::zerodha::parse_zerodha_instrument_master(tav::fuzz::as_text(data, size));
    });
    return 0;
}
