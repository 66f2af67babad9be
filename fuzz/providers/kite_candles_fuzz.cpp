// The broker's historical candle reply, as the Kite adapter normalises it.
// A reply that is not a success is refused with its message.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/zerodha/KiteConnectProtocol.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(folder / "candles.json",
                              R"({"status":"success","data":{"candles":[)"
                              R"(["2024-01-02T09:15:00+0530",2500.5,2510,2495.25,2505,12000],)"
                              R"(["2024-01-02T09:16:00+0530",2505,2507,2501,2506],)"
                              R"(["2024-01-02T09:17:00+0530",2506,2508,2504,2507,900,15]]}})");
        tav::fuzz::write_seed(folder / "error.json",
                              R"({"status":"error","message":"Invalid token","error_type":"TokenException"})");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tav::fuzz::allow_errors<tav::core::Error>([&] {
        (void)tav::providers::zerodha::normalize_zerodha_candles(tav::core::parse_json(tav::fuzz::as_text(data, size)));
    });
    return 0;
}
