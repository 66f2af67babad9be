// The history service's JSON answers, as the downloader decodes them: ticks
// and candles, delta-encoded, and an instrument's details. Malformed answers
// are refused with ValueError (a parse failure, unequal arrays, times, prices,
// volumes or details out of range).
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/rezir_downloader/RezirResponseDecoder.hpp"
#include "providers/rezir_downloader/RezirServices.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(folder / "ticks.json",
                              R"({"timestamp":1709647200000,"bid":1.08,"ask":1.0801,"multiplier":0.00001,)"
                              R"("times":[0,250],"bids":[0,3],"asks":[0,-1],"bidVolumes":[1.5,2],"askVolumes":[0.25,1]})");
        tav::fuzz::write_seed(folder / "candles.json",
                              R"({"timestamp":1709647200000,"shift":60000,"open":1.1,"high":1.2,"low":1.0,)"
                              R"("close":1.15,"multiplier":0.01,"times":[0,1,1],"opens":[0,1,1],"highs":[0,0,0],)"
                              R"("lows":[0,0,0],"closes":[0,-1,0],"volumes":[1.5,0,2]})");
        tav::fuzz::write_seed(folder / "instrument.json",
                              R"({"code":"EUR-USD","name":"EUR/USD","pipValue":0.0001,"priceScale":5,)"
                              R"("histories":[{"period":"TICK","from":1262304000000},{"period":"DAY","from":0}]})");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tav::fuzz::allow_errors<tav::core::ValueError>([&] {
        const tav::core::Json payload = tav::core::parse_json(tav::fuzz::as_text(data, size));
        const tav::providers::rezir::ResponseDecoder decoder;
        tav::fuzz::allow_errors<tav::core::ValueError>([&] { (void)decoder.decode_ticks(payload); });
        tav::fuzz::allow_errors<tav::core::ValueError>(
            [&] { (void)tav::providers::rezir::rezir_instrument_from_json(payload, "EUR-USD"); });
        (void)decoder.decode_candles(payload);
    });
    return 0;
}
