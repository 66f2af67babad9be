// providers/historical_download_planner/HistoricalDownloadPlanner.hpp
//
// Turns one provider-neutral request and the descriptor of the provider that
// is to serve it into a plan: validation diagnostics, request windows,
// record/byte/cost/retry/duration estimates, one resumable checkpoint per
// window, execution hints, a pagination strategy and a confidence score. It
// validates and estimates only: no network, no files, no provider calls.
// Everything provider-specific comes from the provider's declared metadata
// (the capability set's metadata overlaid by the descriptor's own); the
// planner names no provider. It keeps no state, so one instance may serve any
// number of threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Json.hpp"
#include "instruments/CanonicalSymbol.hpp"
#include "instruments/MarketDefinition.hpp"
#include "providers/provider_sdk/HistoricalDataPlan.hpp"
#include "providers/provider_sdk/ProviderCredentialSpec.hpp"
#include "providers/provider_sdk/ProviderDescriptor.hpp"
#include "storage/HistoricalDataRequest.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

struct HistoricalDownloadPlanningInput {
    storage::HistoricalDataRequest request;
    ProviderDescriptor provider;
    //! Safe credential metadata, for the authentication and expiry checks.
    std::optional<ProviderCredentialMetadata> credential{};
    //! Carried, not consulted.
    std::optional<instruments::CanonicalSymbol> canonical_symbol{};
    //! Its market id is copied into the plan's metadata.
    std::optional<instruments::MarketDefinition> market_definition{};
    //! Carried, not consulted.
    std::optional<core::Json> exchange_definition{};
    //! The moment credential expiry is judged against; nothing means now.
    std::optional<storage::RecordTimestamp> now{};
    storage::MetadataMap metadata{};
};

class HistoricalDownloadPlanner {
public:
    static constexpr std::int64_t DEFAULT_RECORD_SIZE_BYTES = 48;
    static constexpr std::int64_t DEFAULT_VAZA_RECORD_SIZE_BYTES = 24;
    static constexpr std::int64_t DEFAULT_UNIVERSAL_RECORD_SIZE_BYTES = 96;
    static constexpr double DEFAULT_AVERAGE_REQUEST_SECONDS = 0.75;
    static constexpr double DEFAULT_REQUEST_OVERHEAD_SECONDS = 0.1;
    static constexpr double DEFAULT_RECORDS_PER_SECOND = 50000;
    static constexpr std::int64_t DEFAULT_RETRY_BUDGET_PER_REQUEST = 1;
    static constexpr double LARGE_DOWNLOAD_DAYS = 90;
    static constexpr std::int64_t LARGE_STORAGE_BYTES = 1'000'000'000;

    //! Never fails for a bad request: problems come back as diagnostics of an invalid plan.
    //! Throws core::ValueError for a declared `priority` other than low, normal or high.
    [[nodiscard]] HistoricalDataPlan plan(const storage::HistoricalDataRequest& request,
                                          const ProviderDescriptor& provider,
                                          std::optional<ProviderCredentialMetadata> credential = std::nullopt,
                                          std::optional<storage::RecordTimestamp> now = std::nullopt) const;
    [[nodiscard]] HistoricalDataPlan plan_input(const HistoricalDownloadPlanningInput& input) const;
};

//! The bar length in seconds of a timeframe code ("M1", "1h", "90m", "daily"...);
//! nothing for an empty code, "tick" or anything unreadable ("2mo").
[[nodiscard]] std::optional<std::int64_t> timeframe_seconds(std::string_view timeframe);

//! The pair as given when both are of one kind; else the naive one is given the
//! other's zone (UTC), its clock reading kept.
[[nodiscard]] std::pair<storage::RecordTimestamp, storage::RecordTimestamp> comparable_datetimes(
    storage::RecordTimestamp left, storage::RecordTimestamp right) noexcept;

//! True when the data type needs one of a set of capabilities and the provider has none.
[[nodiscard]] bool missing_data_capability(const ProviderDescriptor& provider,
                                           const storage::RecordTypeValue& data_type);

//! The capability set's metadata overlaid by the descriptor's own.
[[nodiscard]] storage::MetadataMap merged_metadata(const ProviderDescriptor& provider);
//! Missing key: `fallback`; a null value: nothing; a value that does not convert: `fallback`.
//! Numbers are cut to whole ones; text must hold a whole number ("2.5" gives `fallback`).
[[nodiscard]] std::optional<std::int64_t> metadata_int(const storage::MetadataMap& metadata, std::string_view key,
                                                       std::optional<std::int64_t> fallback = std::nullopt);
[[nodiscard]] std::optional<double> metadata_number(const storage::MetadataMap& metadata, std::string_view key,
                                                    std::optional<double> fallback = std::nullopt);
//! The product rounded up, at least 1; nothing stays nothing.
[[nodiscard]] std::optional<std::int64_t> proportional_count(std::optional<std::int64_t> value, double fraction);

}  // namespace tav::providers
