// providers/historical_data_manager/HistoricalDataImports.cpp
//
// The manager's import side: saved import profiles, import sessions over the
// repository, import runs with their conversion follow-up, and the import history.
#include <chrono>
#include <exception>
#include <string>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "storage/DataRepository.hpp"

namespace tav::providers {

namespace {

using imports::ImportOptions;
using imports::ImportResult;
using imports::ImportSource;

constexpr const char* CONVERSION_WARNING =
    "Imported market data is preserved. Conversion coverage is required before affected monetary trading is "
    "available.";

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

//! The acquired symbol, market and range, and the stored file, of a finished import.
std::optional<ImportConversionRequest> import_conversion_request(const ImportResult& result) {
    if (!result.acquisition_result || !result.acquisition_result->is_object()) {
        return std::nullopt;
    }
    const core::Json& acquisition = *result.acquisition_result;
    const core::Json* request = core::find_key(acquisition, "request");
    if (request == nullptr || !request->is_object()) {
        return std::nullopt;
    }
    const auto start = timestamp_from(*request, "start_datetime");
    const auto end = timestamp_from(*request, "end_datetime");
    const std::string symbol = json_text(*request, "symbol_id");
    if (!start || !end || symbol.empty()) {
        return std::nullopt;
    }
    ImportConversionRequest out;
    out.symbol_id = symbol;
    out.market_id = json_text(*request, "market_id");
    out.start_datetime = *start;
    out.end_datetime = *end;
    out.dataset_key = json_text(acquisition, "vaza_path");
    if (out.dataset_key.empty()) {
        out.dataset_key = json_text(acquisition, "dataset_path");
    }
    return out;
}

std::string source_paths_text(const ImportSource& source) {
    std::string text;
    for (const auto& path : source.paths) {
        text += (text.empty() ? "" : ";") + path.string();
    }
    return text;
}

}  // namespace

std::shared_ptr<const imports::ImportProfileRegistry> HistoricalDataManager::import_profile_registry() const {
    const std::lock_guard lock(history_mutex_);
    return import_profile_registry_;
}

void HistoricalDataManager::save_import_profile(const imports::ImportProfile& profile) {
    const std::lock_guard lock(history_mutex_);
    auto updated = std::make_shared<imports::ImportProfileRegistry>(*import_profile_registry_);
    updated->register_profile(profile);
    if (import_profile_store_) {
        import_profile_store_->save(*updated);
    }
    import_profile_registry_ = std::move(updated);
}

std::unique_ptr<imports::ImportSession> HistoricalDataManager::create_import_session(
    const ImportSource& source) const {
    if (import_session_factory_) {
        return import_session_factory_(source);
    }
    if (repository_ == nullptr) {
        throw core::ValueError("A repository is required to create ImportSession instances.");
    }
    return std::make_unique<imports::ImportSession>(source, *repository_, import_adapter_registry_,
                                                    import_profile_registry());
}

void HistoricalDataManager::prepare_import_conversion(const ImportRun& run, ImportResult& result) {
    if (!conversion_preparer_) {
        return;
    }
    std::optional<ImportConversionRequest> request = import_conversion_request(result);
    if (!request) {
        return;
    }
    const ImportOptions options = run.options.value_or(ImportOptions{});
    const std::string currency = core::ascii_upper(core::trim_ascii(options.metadata_text("account_currency")));
    request->account_currencies = {currency.empty() ? std::string("USD") : currency};

    std::optional<ConversionPreparationOutcome> outcome;
    // The import is stored already: a failed preparation is reported on the
    // result, never allowed to turn it into a failed import.
    try {
        outcome = conversion_preparer_->prepare_for_import(*request);
    } catch (const std::exception& failure) {
        outcome = ConversionPreparationOutcome{"failed", 0, {sanitize_provider_message(failure)}, {}, {}};
    }
    if (!outcome) {
        return;
    }
    if (!outcome->errors.empty()) {
        result.warnings.emplace_back(CONVERSION_WARNING);
    }
    result.statistics["conversion_readiness"] = outcome->status;
    result.statistics["conversion_pack_acquisitions"] = outcome->acquisitions;
    result.statistics["conversion_required_pairs"] = outcome->required_pairs;
}

ImportResult HistoricalDataManager::run_import(const ImportSource& source, const ImportRun& run) {
    std::unique_ptr<imports::ImportSession> owned;
    imports::ImportSession* session = run.session;
    if (session == nullptr) {
        owned = create_import_session(source);
        session = owned.get();
    }
    ImportResult result = session->run(run.options, run.progress_callback, run.cancellation_token,
                                       run.register_dataset);
    if (result.success) {
        prepare_import_conversion(run, result);
    }

    ImportRequestRecord record;
    record.request_id = !run.request_id.empty()
                            ? run.request_id
                            : stable_request_id("import", {source.display_name, source_paths_text(source)});
    record.source = source;
    record.options = run.options.value_or(ImportOptions{});
    record.result = result;
    record.created_at =
        storage::RecordTimestamp::aware(std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now()));
    const std::lock_guard lock(history_mutex_);
    import_history_.push_back(std::move(record));
    return result;
}

ImportResult HistoricalDataManager::run_import_path(const std::filesystem::path& path, const ImportRun& run) {
    return run_import(ImportSource::from_path(path), run);
}

std::vector<ImportRequestRecord> HistoricalDataManager::import_history() const {
    const std::lock_guard lock(history_mutex_);
    return import_history_;
}

}  // namespace tav::providers
