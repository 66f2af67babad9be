// Test support: a stand-in for the Dukascopy provider of conversion
// downloads, and real tick containers of a currency pair. Tests that register
// the fake in a default manager unregister the shipped "dukascopy" first.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/IsoTime.hpp"
#include "providers/provider_sdk/StubProvider.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers::fakes {

namespace fs = std::filesystem;
using storage::RecordTimestamp;

inline core::UtcTimeNs ns_of(RecordTimestamp value) { return core::to_utc_time_ns(value.utc()); }

//! A Dukascopy tick container of `pair`: one quote an hour from `first`, and one at `last`.
inline void write_pair_ticks(const fs::path& path, const std::string& pair, RecordTimestamp first, core::UtcTimeNs last) {
    std::vector<storage::VAZATickRecord> records;
    for (core::UtcTimeNs t = ns_of(first); t < last; t += std::chrono::hours(1)) {
        records.push_back({t.time_since_epoch().count(), 1.2500, 1.2502, 1.0});
    }
    records.push_back({last.time_since_epoch().count(), 1.2600, 1.2602, 1.0});
    const auto iso = [](std::int64_t t) {
        return core::format_iso_utc(std::chrono::floor<core::Microseconds>(core::UtcTimeNs(std::chrono::nanoseconds(t))),
                                    core::IsoPrecision::AUTO);
    };
    core::Json metadata{{"symbol", pair},
                        {"provider", "Dukascopy"},
                        {"timeframe", "Tick"},
                        {"data_type", "tick"},
                        {"semantic_resolution", "Tick"},
                        {"total_tick_count", records.size()},
                        {"start_timestamp", iso(records.front().timestamp_ns)},
                        {"end_timestamp", iso(records.back().timestamp_ns)}};
    fs::create_directories(path.parent_path());
    storage::OVTBinaryWriter writer(path, metadata);
    writer.open();
    writer.write_records(records);
    writer.close();
}

inline ProviderDescriptor dukascopy_descriptor() {
    ProviderDescriptor descriptor = make_descriptor("dukascopy", "Dukascopy");
    descriptor.capabilities.supported = {ProviderCapability::HISTORICAL_DOWNLOAD, ProviderCapability::TICK_DATA};
    descriptor.authentication_type = AuthenticationType::PUBLIC;
    descriptor.status = ProviderStatus::AVAILABLE;
    return descriptor;
}

//! Stands in for the Dukascopy provider of conversion downloads: writes one
//! real container of the requested pair over the whole request into the Tick
//! folder beside the destination and names it in the result, or fails.
class FakeDukascopyProvider final : public fakes::StubProvider, public WindowDownloadOperation {
public:
    FakeDukascopyProvider() : StubProvider(dukascopy_descriptor()) {}

    HistoricalDataResult download_historical_data_window(const HistoricalDataPlan& plan, const HistoricalDataPlanWindow&,
                                                         const ProviderProgressCallback&,
                                                         const ProviderCancellationToken&) override {
        ++downloads;
        if (before_download) {
            before_download();
        }
        const storage::HistoricalDataRequest& request = plan.request;
        requested_options = request.options();
        if (fail) {
            return HistoricalDataResult{.request = request, .success = false,
                                        .errors = {"Dukascopy refused the request."},
                                        .metadata = {{"acquisition_status", "FAILURE"}}};
        }
        const fs::path path = request.destination()->parent_path() / "Tick" /
                              (request.canonical_symbol_id() + "_conversion_ticks.vaza");
        write_pair_ticks(path, request.canonical_symbol_id(), request.start_datetime(),
                         ns_of(request.end_datetime()));
        HistoricalDataResult result{.request = request, .success = true,
                                    .metadata = {{"acquisition_status", "SUCCESS"},
                                                 {"paths", {{"ticks", path.string()}}}}};
        result.statistics.bytes_downloaded = static_cast<std::int64_t>(fs::file_size(path));
        return result;
    }

    int downloads = 0;
    bool fail = false;
    //! Runs on the downloading thread before anything is written.
    std::function<void()> before_download;
    storage::MetadataMap requested_options;
};

}  // namespace tav::providers::fakes
