// providers/historical_data_manager/HistoricalDataConversion.cpp
//
// The manager's forex conversion side: which datasets are forex instruments,
// the interval a dataset needs conversion coverage for, and the three ways
// coverage is prepared (after a download, after an import, on request), each
// leaving a readiness record in the conversion-pack store under the dataset's
// key. Preparation runs on the caller's thread and may download source ticks.
#include <algorithm>
#include <cctype>
#include <exception>
#include <string>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "instruments/forex_conversion_pack.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::providers {

namespace fs = std::filesystem;

namespace {

using imports::ImportOptions;
using imports::ImportResult;
using instruments::FxcpPreparationResult;

constexpr const char* CONVERSION_WARNING =
    "Imported market data is preserved. Conversion coverage is required before affected monetary trading is "
    "available.";

core::UtcTimeNs instant_of(storage::RecordTimestamp value) { return core::to_utc_time_ns(value.utc()); }

std::string upper_currency(std::string_view text) { return core::ascii_upper(core::trim_ascii(text)); }

std::string json_text(const core::Json& object, std::string_view key) {
    const core::Json* value = object.is_object() ? core::find_key(object, key) : nullptr;
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<storage::RecordTimestamp> timestamp_from(const core::Json& object, std::string_view key) {
    const auto parsed = core::parse_iso_datetime(json_text(object, key));
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->utc_offset ? storage::RecordTimestamp::aware(parsed->utc_us())
                              : storage::RecordTimestamp::naive(parsed->local_us());
}

//! The absolute path with links resolved where they exist.
std::string resolved_path_text(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) {
        resolved = fs::absolute(path, error).lexically_normal();
    }
    return resolved.string();
}

core::Json conversion_text_list(const std::vector<std::string>& texts) {
    core::Json list = core::Json::array();
    for (const std::string& text : texts) {
        list.push_back(text);
    }
    return list;
}

//! The readiness record of one preparation, with the keys every workflow writes.
core::Json readiness_record(const FxcpPreparationResult& result, std::string_view symbol,
                            storage::RecordTimestamp start, storage::RecordTimestamp end,
                            std::string_view required_account_currency, std::string_view optional_status,
                            const core::Json& primary_provenance) {
    std::vector<instruments::FxcpSegment> provenance = result.reused_segments;
    provenance.insert(provenance.end(), result.prepared_segments.begin(), result.prepared_segments.end());
    core::Json record = instruments::FxcpPreparationService::readiness_payload(
        result.status, symbol, instant_of(start), instant_of(end), primary_provenance, provenance, result.errors);
    const core::Json full = result.to_json();
    record["market_data_status"] = "ready";
    record["required_account_currency"] = std::string(required_account_currency);
    record["required_pairs"] = conversion_text_list(result.required_pairs);
    record["optional_pairs"] = conversion_text_list(result.optional_pairs);
    record["optional_status"] = std::string(optional_status);
    record["routes"] = full.at("routes");
    record["optional_errors"] = conversion_text_list(result.optional_errors);
    record["diagnostics"] = full.at("diagnostics");
    return record;
}

FxcpPreparationResult failed_preparation(const std::exception& failure) {
    FxcpPreparationResult result;
    result.status = "failed";
    result.errors.push_back(sanitize_provider_message(failure));
    return result;
}

}  // namespace

bool HistoricalDataManager::is_forex_identity(std::string_view symbol, std::string_view market_id) {
    if (core::ascii_lower(core::trim_ascii(market_id)) != "forex") {
        return false;
    }
    std::string letters;
    for (const char c : symbol) {
        if (c != '/' && c != '_') {
            letters.push_back(c);
        }
    }
    const std::string_view trimmed = core::trim_ascii(letters);
    return trimmed.size() == 6 &&
           std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

std::string HistoricalDataManager::readiness_key(const HistoricalDatasetMetadata& dataset) {
    return dataset.storage_location ? resolved_path_text(*dataset.storage_location) : dataset.dataset_id;
}

std::optional<TimeRange> HistoricalDataManager::conversion_coverage_range(
    const HistoricalDatasetMetadata& dataset) const {
    std::optional<storage::RecordTimestamp> start = dataset.coverage.start_datetime;
    std::optional<storage::RecordTimestamp> end = dataset.coverage.end_datetime;
    const bool forex_tick =
        normalize_data_type(dataset.data_type) == "tick" && is_forex_identity(dataset.symbol_id, dataset.market_id);
    if (forex_tick && dataset.storage_location &&
        core::ascii_iequals(dataset.storage_location->extension().string(), ".vaza")) {
        // The listing's dates can lag a file a later download extended; replay
        // takes its bounds from the file, so conversion must cover those.
        try {
            std::error_code error;
            if (fs::is_regular_file(*dataset.storage_location, error)) {
                storage::OVTBinaryReader reader(*dataset.storage_location);
                reader.open();
                const auto bound = [&reader](std::string_view key) -> std::optional<storage::RecordTimestamp> {
                    const auto value = instruments::fxcp_boundary_from_text(json_text(reader.metadata(), key));
                    return value ? std::optional(storage::RecordTimestamp::aware(*value)) : std::nullopt;
                };
                if (auto file_start = bound("start_timestamp")) {
                    start = file_start;
                }
                if (auto file_end = bound("end_timestamp")) {
                    end = file_end;
                }
            }
        } catch (const std::exception&) {
            // An unreadable container keeps the listing's bounds.
        }
    }
    if (!start || !end) {
        return std::nullopt;
    }
    if (!forex_tick) {
        return TimeRange{*start, *end};
    }
    const auto normalized = [](storage::RecordTimestamp value) {
        return storage::RecordTimestamp::aware(instruments::normalize_fxcp_coverage_boundary(instant_of(value)));
    };
    return TimeRange{normalized(*start), normalized(*end)};
}

std::optional<FxcpPreparationResult> HistoricalDataManager::prepare_download_conversion(
    const HistoricalDataPlan& plan, const fs::path& published, const core::CancellationToken* cancellation_token,
    const PublicationProgressCallback& progress_callback) {
    const storage::HistoricalDataRequest& request = plan.request;
    if (!conversion_pack_preparer_ || !is_forex_identity(request.canonical_symbol_id(), request.market_id().text())) {
        return std::nullopt;
    }
    const auto option = request.options().find("account_currency");
    const std::string option_text =
        option != request.options().end() && option->second.is_string() ? option->second.get<std::string>() : "";
    const std::string currency = upper_currency(option_text).empty() ? "USD" : upper_currency(option_text);
    // The data is in the library already: a failure from here on is recorded,
    // never allowed to turn the finished download into a failed one.
    try {
        FxcpPreparationResult result = conversion_pack_preparer_->prepare(
            request.canonical_symbol_id(), instant_of(request.start_datetime()), instant_of(request.end_datetime()),
            {currency}, {}, true,
            cancellation_token != nullptr ? *cancellation_token
                                          : static_cast<const core::CancellationToken&>(core::NeverCancelled{}),
            progress_callback);
        const std::string key = resolved_path_text(published);
        const core::Json record =
            readiness_record(result, request.canonical_symbol_id(), request.start_datetime(), request.end_datetime(),
                             currency, result.optional_errors.empty() ? "ready" : "partial",
                             core::Json{{"provider_id", request.provider_id()}, {"path", key}});
        conversion_pack_preparer_->store().record_readiness(key, record);
        return result;
    } catch (const core::CancelledError&) {
        // The user stopped the download: that is its outcome, not a failed preparation.
        throw;
    } catch (const std::exception& failure) {
        return failed_preparation(failure);
    }
}

void HistoricalDataManager::prepare_import_conversion(const ImportRun& run, ImportResult& result) {
    if (!conversion_pack_preparer_ || !result.acquisition_result || !result.acquisition_result->is_object()) {
        return;
    }
    const core::Json& acquisition = *result.acquisition_result;
    const core::Json* request = core::find_key(acquisition, "request");
    if (request == nullptr || !request->is_object()) {
        return;
    }
    const std::string symbol = json_text(*request, "symbol_id");
    const auto start = timestamp_from(*request, "start_datetime");
    const auto end = timestamp_from(*request, "end_datetime");
    if (symbol.empty() || !start || !end || !is_forex_identity(symbol, json_text(*request, "market_id"))) {
        return;
    }
    const ImportOptions options = run.options.value_or(ImportOptions{});
    const std::string currency = upper_currency(options.metadata_text("account_currency"));
    const std::vector<std::string> currencies{currency.empty() ? std::string("USD") : currency};
    std::string path = json_text(acquisition, "vaza_path");
    if (path.empty()) {
        path = json_text(acquisition, "dataset_path");
    }
    const std::string key = path.empty() ? symbol : resolved_path_text(path);

    // The import is stored already: a failed preparation is reported on the
    // result, never allowed to turn it into a failed import.
    FxcpPreparationResult outcome;
    try {
        outcome = conversion_pack_preparer_->prepare(symbol, instant_of(*start), instant_of(*end), currencies);
        core::Json record =
            readiness_record(outcome, symbol, *start, *end, currencies.front(), "not_prepared",
                             core::Json{{"import_source", result.source.display_name},
                                        {"import_adapter_id", result.detection ? result.detection->adapter_id : ""},
                                        {"path", path.empty() ? std::string() : key}});
        record["account_currencies"] = conversion_text_list(currencies);
        conversion_pack_preparer_->store().record_readiness(key, record);
    } catch (const std::exception& failure) {
        outcome = failed_preparation(failure);
    }
    if (!outcome.errors.empty()) {
        result.warnings.emplace_back(CONVERSION_WARNING);
    }
    result.statistics["conversion_readiness"] = outcome.status;
    result.statistics["conversion_pack_acquisitions"] = outcome.acquisitions;
    result.statistics["conversion_required_pairs"] = outcome.required_pairs;
}

FxcpPreparationResult HistoricalDataManager::prepare_forex_conversion_coverage(
    std::string_view symbol, storage::RecordTimestamp start_datetime, storage::RecordTimestamp end_datetime,
    std::vector<std::string> account_currencies, std::string_view dataset_key, std::string_view primary_provider_id) {
    if (!conversion_pack_preparer_) {
        throw core::ValueError("Historical conversion preparation is not configured.");
    }
    if (account_currencies.empty()) {
        account_currencies = {"USD"};
    }
    const auto normalized = [](storage::RecordTimestamp value) {
        return storage::RecordTimestamp::aware(instruments::normalize_fxcp_coverage_boundary(instant_of(value)));
    };
    const storage::RecordTimestamp start = normalized(start_datetime);
    const storage::RecordTimestamp end = normalized(end_datetime);
    FxcpPreparationResult result =
        conversion_pack_preparer_->prepare(symbol, instant_of(start), instant_of(end), account_currencies);
    if (!dataset_key.empty()) {
        // Entries without a file are keyed by their dataset id, the key repair
        // discovery reads them under; every other key names a file.
        const std::string key =
            catalog_holds(dataset_key) ? std::string(dataset_key) : resolved_path_text(dataset_key);
        const core::Json record = readiness_record(
            result, symbol, start, end, upper_currency(account_currencies.front()), "not_prepared",
            core::Json{{"provider_id", primary_provider_id.empty() ? std::string("unknown")
                                                                   : std::string(primary_provider_id)},
                       {"path", key}});
        conversion_pack_preparer_->store().record_readiness(key, record);
    }
    return result;
}

}  // namespace tav::providers
