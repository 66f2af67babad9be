// providers/ui/ScriptedForexProvider.hpp
//
// Test support for the manager window's downloads: a forex candle provider
// whose window downloads follow a script (by default three M1 candles of the
// requested symbol at the start of the range, which the manager publishes as
// a real candle CSV), and whose credential needs the test may set.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/MarketIdentifiers.hpp"
#include "providers/provider_sdk/StubProvider.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::providers::testing {

using ForexWindowStep = std::function<HistoricalDataResult(const HistoricalDataPlan&, const ProviderProgressCallback&,
                                                           const ProviderCancellationToken&)>;

//! Three M1 candles of the plan's symbol from the first minute of its range.
inline HistoricalDataResult forex_candles(const HistoricalDataPlan& plan, std::string status = "SUCCESS",
                                          storage::MetadataMap extra = {}) {
    const std::string symbol = plan.request.canonical_symbol_id();
    std::vector<storage::OHLCRecord> records;
    // The records keep the request's kind of date-time (with or without a zone).
    const storage::RecordTimestamp start = plan.request.start_datetime();
    const core::UtcTime first = std::chrono::ceil<std::chrono::minutes>(start.utc());
    for (int minute = 0; minute < 3; ++minute) {
        const core::UtcTime at = first + std::chrono::minutes(minute);
        records.emplace_back(start.is_naive() ? storage::RecordTimestamp::naive(core::LocalTime(at.time_since_epoch()))
                                              : storage::RecordTimestamp::aware(at),
                             1.1 + minute * 0.001, 1.2, 1.0, 1.15, 10.0 + minute);
    }
    storage::DatasetMetadata metadata(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, symbol,
                                      plan.request.provider_id(), "UTC", "M1", storage::UniversalRecordType::OHLCV);
    // As a forex provider names what it delivers: the loader resolves the trading product from it.
    metadata.metadata["instrument_type"] = std::string(core::enum_text(core::InstrumentType::CURRENCY_PAIR));
    HistoricalDataResult result{
        .request = plan.request,
        .dataset = storage::UniversalDataset(std::move(metadata), storage::ohlcv_schema()).with_records(std::move(records)),
        .success = true,
        .metadata = std::move(extra)};
    result.statistics.bytes_downloaded = 2048;
    result.metadata["acquisition_status"] = std::move(status);
    return result;
}

class ScriptedForexProvider final : public fakes::StubProvider, public WindowDownloadOperation {
public:
    explicit ScriptedForexProvider(std::string id = "feed", std::string display_name = "Feed")
        : StubProvider(descriptor_of(std::move(id), std::move(display_name))) {}

    static ProviderDescriptor descriptor_of(std::string id, std::string display_name) {
        ProviderDescriptor descriptor = fakes::make_descriptor(std::move(id), std::move(display_name));
        descriptor.status = ProviderStatus::AVAILABLE;
        descriptor.supported_markets = {core::MarketId::FOREX};
        descriptor.supported_data_types = {storage::UniversalRecordType::OHLCV};
        descriptor.supported_timeframes = {"M1", "H1"};
        descriptor.capabilities.supported = {ProviderCapability::HISTORICAL_DOWNLOAD, ProviderCapability::OHLC,
                                             ProviderCapability::OHLCV};
        descriptor.authentication_type = AuthenticationType::PUBLIC;
        return descriptor;
    }

    [[nodiscard]] const ProviderCredentialSpec& credential_spec() const override { return needs; }

    HistoricalDataResult download_historical_data_window(const HistoricalDataPlan& plan, const HistoricalDataPlanWindow&,
                                                         const ProviderProgressCallback& progress,
                                                         const ProviderCancellationToken& token) override {
        return step ? step(plan, progress, token) : forex_candles(plan);
    }

    //! Runs on the download's worker thread; unset: forex_candles.
    ForexWindowStep step;
    ProviderCredentialSpec needs{.authentication_type = AuthenticationType::PUBLIC};
};

}  // namespace tav::providers::testing
