// providers/provider_sdk/HistoricalDataResult.hpp
//
// What executing a request, a window or a whole plan gives back: one
// universal dataset, the raw pages, transfer statistics, warnings, errors and
// outcome metadata; and the progress events a provider reports on the way.
// Provider payloads always reach the rest of the system as a universal dataset.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "providers/provider_sdk/ProviderDiagnostics.hpp"
#include "providers/provider_sdk/ProviderEnums.hpp"
#include "storage/HistoricalDataRequest.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::providers {

//! One raw provider page with its pagination state.
struct HistoricalDataPage {
    std::string provider_id{};
    //! The request the page answers (a window's own request when the provider narrows it).
    storage::HistoricalDataRequest request;
    std::vector<core::Json> records{};
    std::optional<core::Json> raw_payload{};
    std::int64_t page_number = 0;
    std::string next_cursor{};
    std::string continuation_token{};
    storage::MetadataMap statistics{};
    std::vector<std::string> warnings{};
    storage::MetadataMap metadata{};

    bool operator==(const HistoricalDataPage&) const = default;
};

struct HistoricalDataStatistics {
    std::int64_t request_count = 0;
    std::int64_t page_count = 0;
    std::int64_t record_count = 0;
    std::int64_t bytes_downloaded = 0;
    std::int64_t bytes_written = 0;
    std::int64_t retry_count = 0;
    std::int64_t timeout_count = 0;
    std::int64_t throttled_count = 0;
    std::optional<storage::RecordTimestamp> started_at{};
    std::optional<storage::RecordTimestamp> completed_at{};
    storage::MetadataMap metadata{};

    bool operator==(const HistoricalDataStatistics&) const = default;
};

//! Result metadata: the path of a candle file a provider keeps for the
//! request's symbol and timeframe; the manager publishes the candles of a
//! candle download into it instead of a second file beside it.
inline constexpr std::string_view PROVIDER_CANDLE_FILE_KEY = "candle_file";

struct HistoricalDataResult {
    storage::HistoricalDataRequest request;
    std::optional<storage::UniversalDataset> dataset{};
    std::vector<HistoricalDataPage> pages{};
    bool success = false;
    //! The provider's diagnostics at the end.
    std::optional<ProviderDiagnostics> diagnostics{};
    HistoricalDataStatistics statistics{};
    std::vector<std::string> warnings{};
    std::vector<std::string> errors{};
    //! Outcome details (the runtime reads and writes `acquisition_status` among others).
    storage::MetadataMap metadata{};

    bool operator==(const HistoricalDataResult&) const = default;
};

struct ProviderProgressEvent {
    std::string provider_id{};
    //! One line for the user.
    std::string message{};
    std::int64_t current = 0;
    //! 0 means unknown: the event then carries no fraction.
    std::int64_t total = 0;
    std::optional<double> percent{};
    //! The state the provider is in while it works; the runtime maps it to a stage.
    ProviderLifecycleStateValue lifecycle_state = ProviderLifecycleState::DISCONNECTED;
    storage::MetadataMap statistics{};
    storage::MetadataMap metadata{};

    bool operator==(const ProviderProgressEvent&) const = default;
};

using ProviderProgressCallback = std::function<void(const ProviderProgressEvent&)>;

//! Providers poll it between units of work; once cancelled it stays cancelled.
using ProviderCancellationToken = core::CancellationToken;

}  // namespace tav::providers
