// instruments/FxcpPreparationResult.hpp
//
// The outcome of one conversion-pack preparation, which the historical data
// manager turns into the dataset's readiness record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "instruments/ConversionPath.hpp"
#include "instruments/FxcpSegment.hpp"

namespace tav::instruments {

inline constexpr std::string_view FXCP_STATUS_TRADE_READY = "trade_ready";
inline constexpr std::string_view FXCP_STATUS_COVERAGE_REQUIRED = "conversion_coverage_required";
inline constexpr std::string_view FXCP_STATUS_PARTIALLY_SUPPORTED = "partially_supported";

struct FxcpPreparationResult {
    //! One of the three statuses above.
    std::string status;
    //! Sorted pairs the account currencies need, the dataset's own pair excluded.
    std::vector<std::string> required_pairs;
    //! Published in this run, in publication order.
    std::vector<FxcpSegment> prepared_segments;
    //! Segments that already covered a pair.
    std::vector<FxcpSegment> reused_segments;
    //! Sorted account currencies without a route.
    std::vector<std::string> unsupported_currencies;
    //! Packs published.
    std::int64_t acquisitions = 0;
    //! Source bytes used: downloaded bytes, else the source file's size.
    std::uint64_t source_bytes = 0;
    //! Total size of the published pack files.
    std::uint64_t fxcp_bytes = 0;
    //! Of the required pairs and the readiness check.
    std::vector<std::string> errors;
    //! Pairs needed only by the optional account currencies.
    std::vector<std::string> optional_pairs;
    //! Of the optional pairs and currencies; they never change the status.
    std::vector<std::string> optional_errors;
    //! From the pair's quote currency to each routable account currency.
    std::vector<ConversionPath> routes;
    //! The failure records of this run (also appended to the store's diagnostics).
    std::vector<core::Json> diagnostics;

    //! Every field under its own name, in field order; segments and routes as mappings.
    [[nodiscard]] core::Json to_json() const;
};

}  // namespace tav::instruments
