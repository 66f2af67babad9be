// The Retry-After header of a refused answer, as the broker's client (seconds
// or an HTTP date, never a negative wait) and the Dukascopy clients (seconds,
// clamped by their callers) read it. Every value gives a finite wait or none.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "fuzz/support/FuzzInput.hpp"
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"
#include "providers/http/HttpErrors.hpp"
#include "providers/zerodha/KiteConnectProtocol.hpp"

namespace {

void require_finite_or_none(const std::optional<double>& seconds, bool never_negative) {
    if (seconds && (!std::isfinite(*seconds) || (never_negative && *seconds < 0.0))) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(folder / "seconds", "120");
        tav::fuzz::write_seed(folder / "fraction", " 0.25 ");
        tav::fuzz::write_seed(folder / "date", "Wed, 21 Oct 2015 07:28:00 GMT");
        tav::fuzz::write_seed(folder / "negative", "-5");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tav::providers;
    const http::HttpHeaders headers{{"Content-Type", "application/json"},
                                    {"retry-after", std::string(tav::fuzz::as_text(data, size))}};
    const tav::core::UtcTime now{std::chrono::seconds(1'445'412'000)};
    require_finite_or_none(zerodha::parse_retry_after(headers, now), true);
    require_finite_or_none(zerodha::parse_retry_after(headers), true);
    require_finite_or_none(dukascopy::retry_after_seconds(headers), false);
    return 0;
}
