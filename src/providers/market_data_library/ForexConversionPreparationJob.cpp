// providers/market_data_library/ForexConversionPreparationJob.cpp
#include "providers/market_data_library/ForexConversionPreparationJob.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"

namespace tav::providers {
namespace {

const std::shared_ptr<spdlog::logger>& forex_conversion_preparation_job_logger() {
    static const auto instance = core::get_logger("tav.providers.conversion");
    return instance;
}

storage::TimeValue time_value(const std::optional<storage::RecordTimestamp>& value) {
    if (!value) {
        return {};
    }
    if (value->is_aware()) {
        return storage::TimeValue(value->utc());
    }
    return storage::TimeValue(value->wall_clock());
}

}  // namespace

ForexConversionPreparationJob::ForexConversionPreparationJob(ForexConversionCoverageService& service,
                                                             HistoricalDatasetMetadata dataset,
                                                             std::string_view account_currency,
                                                             std::optional<std::filesystem::path> trace_directory)
    : service_(service),
      dataset_(std::move(dataset)),
      account_currency_(core::ascii_upper(core::trim_ascii(account_currency))),
      trace_directory_(std::move(trace_directory)) {
    if (account_currency_.empty()) {
        account_currency_ = "USD";
    }
}

instruments::FxcpPreparationResult ForexConversionPreparationJob::prepare() {
    const std::optional<ConversionCoverageRange> range = service_.conversion_coverage_range(dataset_);
    if (!range) {
        throw std::runtime_error("The selected dataset has no usable FXCP coverage range.");
    }
    instruments::FxcpNativeTrace trace(trace_directory_);
    trace.record("Prepare FXCP UI Operation",
                 core::Json{{"primary_symbol", dataset_.symbol_id},
                            {"account_currency", account_currency_},
                            {"dataset_id", dataset_.dataset_id},
                            {"provider_id", dataset_.provider_id},
                            {"catalogue_start", instruments::FxcpNativeTrace::boundary(time_value(dataset_.coverage.start_datetime))},
                            {"catalogue_end", instruments::FxcpNativeTrace::boundary(time_value(dataset_.coverage.end_datetime))},
                            {"fxcp_coverage_start", instruments::FxcpNativeTrace::boundary(time_value(range->start))},
                            {"fxcp_coverage_end", instruments::FxcpNativeTrace::boundary(time_value(range->end))}});
    ForexConversionCoverageRequest request{
        .symbol = dataset_.symbol_id,
        .start_datetime = range->start,
        .end_datetime = range->end,
        .account_currencies = {account_currency_},
        .dataset_key = dataset_.storage_location ? dataset_.storage_location->string() : dataset_.dataset_id,
        .primary_provider_id = dataset_.provider_id,
    };
    return service_.prepare_forex_conversion_coverage(request);
}

void ForexConversionPreparationJob::run(const Events& events) noexcept {
    std::optional<instruments::FxcpPreparationResult> result;
    std::string failure_text = "Conversion preparation failed.";
    try {
        result = prepare();
    } catch (const std::exception& failure) {
        failure_text = failure.what();
    } catch (...) {
    }
    try {
        if (result) {
            if (events.finished) {
                events.finished(*result);
            }
        } else if (events.failed) {
            events.failed(failure_text);
        }
    } catch (...) {
        forex_conversion_preparation_job_logger()->error("Conversion preparation of {}: the outcome receiver failed.", dataset_.symbol_id);
    }
}

}  // namespace tav::providers
