// Conversion pack files. Every input ends in a pack or in FxcpFormatError.
// The digest at the end would stop nearly every mutation at the first check,
// so each input is also decoded with its last 32 bytes replaced by the true
// digest of the rest, which lets the mutations reach the later rules.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Sha256.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "instruments/FxcpCodec.hpp"
#include "instruments/FxcpError.hpp"

namespace {

using namespace tav;
using namespace tav::instruments;

constexpr long long HOUR_NS = 3'600'000'000'000LL;
constexpr long long START_NS = 1'709'251'200'000'000'000LL;  // 2024-03-01T00:00:00Z

void write_seeds(const std::filesystem::path& folder) {
    const auto write = [&](const char* name, std::vector<std::int64_t> times, std::vector<double> rates,
                           long long end_ns) {
        (void)FxcpCodec::write(folder / name, "USDJPY", "Dukascopy", core::from_epoch_ns(START_NS),
                               core::from_epoch_ns(end_ns), times, rates, "vaza_tick_mid", "abc");
    };
    write("one_rate.fxcp", {START_NS}, {150.125}, START_NS + HOUR_NS);
    write("three_rates.fxcp", {START_NS - 5, START_NS + 6 * HOUR_NS + 123, START_NS + 6 * HOUR_NS + 123},
          {150.125, 0.1, 151.0}, START_NS + 12 * HOUR_NS);
}

void decode(std::span<const std::byte> bytes) {
    tav::fuzz::allow_errors<FxcpFormatError>([&] { (void)FxcpCodec::decode(bytes); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decode(std::as_bytes(std::span(data, size)));
    if (size >= 32) {
        std::vector<std::byte> fixed(size);
        std::memcpy(fixed.data(), data, size);
        core::Sha256 digest;
        digest.update(fixed.data(), size - 32);
        const auto sum = digest.finish();
        std::memcpy(fixed.data() + size - 32, sum.data(), 32);
        decode(fixed);
    }
    return 0;
}
