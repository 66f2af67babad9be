// providers/historical_data_acquisition/AcquisitionStages.cpp
#include "providers/historical_data_acquisition/AcquisitionStages.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/FileNames.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"
#include "instruments/CanonicalSymbol.hpp"
#include "instruments/SymbolRegistry.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "storage/DataRepository.hpp"
#include "storage/HistoricalDataRequest.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/auxiliary_data_contract.hpp"
#include "storage/market_data_library.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers::acquisition {

namespace {

//! A tick file's envelope time (an ISO text of its metadata); nothing when absent or unreadable.
std::optional<storage::RecordTimestamp> acquisition_stages_envelope_time(const core::Json& metadata,
                                                                         std::string_view key) {
    const core::Json* value = core::find_key(metadata, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(value->get<std::string>()));
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->utc_offset ? storage::RecordTimestamp::aware(parsed->utc_us())
                              : storage::RecordTimestamp::naive(parsed->local_us());
}

using AcquisitionStagesClock = std::chrono::steady_clock;
using SecondsField = double AcquisitionMetrics::*;

//! Adds the stage's elapsed seconds to its metrics field when it ends, however it ends.
class StageTimer {
public:
    StageTimer(AcquisitionContext& context, SecondsField field)
        : context_(context), field_(field), started_(AcquisitionStagesClock::now()) {}
    ~StageTimer() {
        context_.metrics_or_started().*field_ = std::chrono::duration<double>(AcquisitionStagesClock::now() - started_).count();
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    AcquisitionContext& context_;
    SecondsField field_;
    AcquisitionStagesClock::time_point started_;
};

AcquiredData acquired_data(const AcquisitionContext& context) {
    if (context.universal_dataset) {
        return AcquiredData{&*context.universal_dataset, nullptr};
    }
    return AcquiredData{nullptr, &context.provider_result};
}

std::string text_of(const storage::MetadataValue& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.is_null() ? std::string() : core::dump_json(value);
}

std::string option_text(const AcquisitionRequest& request, std::string_view key) {
    const auto found = request.options.find(key);
    return found == request.options.end() ? std::string() : text_of(found->second);
}

std::string date_text(storage::RecordTimestamp value) {
    // Digits as written: a naive value's wall clock, an aware value's UTC date.
    return core::format_iso_date(std::chrono::floor<std::chrono::days>(value.utc()));
}

std::optional<std::filesystem::path> present_path(const std::optional<std::filesystem::path>& path) {
    return path && !path->empty() ? path : std::nullopt;
}

std::int64_t path_size(const std::optional<std::filesystem::path>& path) {
    if (!path) {
        return 0;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(*path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

double number_or(const storage::MetadataValue& value, double fallback) {
    return value.is_number() ? value.get<double>() : fallback;
}

storage::VAZATickRecord tick_row(const storage::UniversalRecord& record) {
    return storage::VAZATickRecord{record.timestamp.epoch_us() * 1000, number_or(record.value("bid"), 0.0),
                                   number_or(record.value("ask"), 0.0),
                                   number_or(record.value("volume"), core::MISSING_VALUE)};
}

//! Writes the dataset's rows in batches of whole chunks, so the file has no
//! short chunk inside and memory stays at one batch beside the records.
void write_tick_rows(storage::OVTBinaryWriter& writer, const storage::UniversalDataset& dataset) {
    const std::size_t batch_size = static_cast<std::size_t>(writer.chunk_size()) * 8;
    std::vector<storage::VAZATickRecord> batch;
    batch.reserve(std::min(batch_size, dataset.record_count()));
    const auto flush = [&] {
        writer.write_records(batch);
        batch.clear();
    };
    if (dataset.record_shape() == storage::UniversalDataset::RecordShape::TICK) {
        for (const storage::TickRecord& tick : dataset.tick_records()) {
            batch.push_back(storage::VAZATickRecord{tick.timestamp.epoch_us() * 1000, tick.bid, tick.ask,
                                                    tick.volume.value_or(core::MISSING_VALUE)});
            if (batch.size() == batch_size) {
                flush();
            }
        }
    } else {
        for (std::size_t i = 0; i < dataset.record_count(); ++i) {
            batch.push_back(tick_row(dataset.record(i)));
            if (batch.size() == batch_size) {
                flush();
            }
        }
    }
    if (!batch.empty()) {
        flush();
    }
}

core::Json tick_container_metadata(const AcquisitionContext& context, const storage::UniversalDataset& dataset) {
    const AcquisitionRequest& request = context.request;
    const storage::DatasetMetadata& meta = dataset.metadata();
    core::Json metadata = core::Json::object();
    // What the container holds, as the tick downloads write it and Verify reads it.
    metadata["format_version"] = 1;
    metadata["data_type"] = "tick";
    metadata["semantic_resolution"] = std::string(storage::TICK_SEMANTIC_RESOLUTION);
    metadata["symbol"] = request.symbol_id;
    metadata["provider"] = context.effective_provider_id();
    // A tick container's resolution is always "Tick": the request's candle
    // timeframe written here would make the replay refuse the file.
    metadata["timeframe"] = "Tick";
    metadata["start_timestamp"] = iso_text(meta.start_datetime.value_or(request.start_datetime));
    metadata["end_timestamp"] = iso_text(meta.end_datetime.value_or(request.end_datetime));
    metadata["total_tick_count"] = dataset.record_count();
    // Always 5 whatever the instrument: readers take the instrument's own precision.
    metadata["price_precision"] = 5;
    metadata["application_version"] = "Tavrello";
    metadata["market_type"] = std::string(request.market_id.text());
    metadata["exchange"] = std::string(request.exchange_id.text());
    metadata["timezone"] = meta.timezone_name;
    metadata["source"] = "universal_dataset";
    metadata["schema_id"] = dataset.schema().schema_id;
    return metadata;
}

std::filesystem::path store_ticks(const AcquisitionContext& context, const storage::UniversalDataset& dataset) {
    // A download's file of the same range (or another source's) keeps its name: this one goes beside it.
    const std::filesystem::path target =
        context.request.destination
            ? *context.request.destination
            : storage::provider_tick_path(default_tick_vaza_path(context.request), context.effective_provider_id());
    // A staging file left by an earlier attempt goes first.
    std::error_code ignored;
    std::filesystem::remove(storage::vaza_temp_path(target), ignored);

    storage::VAZAPublishOptions options;
    options.expected_symbol = context.request.symbol_id;
    options.expected_provider = context.effective_provider_id();
    storage::publish_vaza(
        target, tick_container_metadata(context, dataset),
        [&dataset](storage::OVTBinaryWriter& writer) { write_tick_rows(writer, dataset); }, options);
    return target;
}

std::filesystem::path publish_candles(const AcquisitionContext& context, const storage::UniversalDataset& dataset,
                                      const storage::RecordTypeValue& record_type) {
    const AcquisitionRequest& request = context.request;
    if (request.repository == nullptr) {
        throw core::RuntimeError("The configured repository cannot publish candle UniversalDataset output.");
    }
    std::string provider_symbol = option_text(request, "provider_symbol");
    if (provider_symbol.empty()) {
        provider_symbol = request.symbol_id;
    }
    const storage::HistoricalDataRequest publication(context.effective_provider_id(), request.symbol_id,
                                                     provider_symbol, request.market_id, request.exchange_id,
                                                     record_type, request.start_datetime, request.end_datetime,
                                                     request.timeframe, request.destination, request.options);
    return request.repository->publish_universal_dataset(dataset, publication, context.cancellation_token);
}

//! The result of an extension point's summary: failed with its errors (or
//! `fallback_error`) when it refused, else completed; its warnings either way.
template <typename Summary>
PipelineStageResult judged(const AcquisitionPipelineStage& stage, AcquisitionContext& context, bool accepted,
                           const Summary& summary, const char* fallback_error, const char* done_message) {
    if (!accepted) {
        PipelineStageResult result = stage_result(stage, PipelineStageOutcome::FAILED);
        result.warnings = summary.warnings;
        result.errors = summary.errors;
        if (result.errors.empty()) {
            result.errors.emplace_back(fallback_error);
        }
        return result;
    }
    context.record(stage.status(), done_message);
    PipelineStageResult result = stage_result(stage);
    result.warnings = summary.warnings;
    return result;
}

}  // namespace

std::string resolve_provider_symbol(const AcquisitionContext& context) {
    const AcquisitionRequest& request = context.request;
    if (std::string forced = option_text(request, "provider_symbol"); !forced.empty()) {
        return forced;
    }
    if (context.symbol_registry == nullptr) {
        return request.symbol_id;
    }
    const instruments::SymbolRef symbol = context.symbol_registry->find(request.symbol_id);
    if (!symbol) {
        return request.symbol_id;
    }
    const std::string provider_key = instruments::normalize_lookup_key(context.provider_id);
    for (const instruments::SymbolProviderMapping& mapping : symbol->provider_mappings) {
        if (mapping.normalized_provider() == provider_key) {
            return mapping.provider_symbol;
        }
    }
    return request.symbol_id;
}

std::filesystem::path default_tick_vaza_path(const AcquisitionRequest& request) {
    std::filesystem::path folder;
    if (request.repository != nullptr) {
        folder = request.repository->tick_folder();
    } else {
        folder = std::filesystem::current_path() / "Tick";
    }
    const std::string name = core::sanitize_filename(request.symbol_id, "dataset") + "_" +
                             date_text(request.start_datetime) + "_" + date_text(request.end_datetime) +
                             "_ticks.vaza";
    return folder / name;
}

StoredOutput write_universal_dataset_output(const AcquisitionContext& context) {
    const storage::UniversalDataset& dataset = *context.universal_dataset;
    const storage::RecordTypeValue& record_type = dataset.schema().record_type;
    const auto member = record_type.member().value_or(storage::UniversalRecordType::UNKNOWN);
    StoredOutput output;
    if (member == storage::UniversalRecordType::OHLC || member == storage::UniversalRecordType::OHLCV) {
        output.selected_path = publish_candles(context, dataset, record_type);
        output.paths = {{"ticks", std::nullopt}, {"candles", output.selected_path}};
        output.recorded_on_publication = true;
    } else if (member == storage::UniversalRecordType::TICK) {
        output.selected_path = store_ticks(context, dataset);
        output.paths = {{"ticks", output.selected_path}, {"candles", std::nullopt}};
    }
    return output;
}

DatasetRegistrationSummary register_dataset(const AcquisitionContext& context) {
    DatasetRegistrationSummary summary;
    const AcquisitionRequest& request = context.request;
    if (!context.vaza.selected_path || request.repository == nullptr) {
        return summary;
    }
    summary.registered = true;
    summary.dataset_path = context.vaza.selected_path;
    summary.metadata = {{"symbol", request.symbol_id}, {"provider", context.effective_provider_id()}};
    if (context.vaza.recorded_on_publication) {
        // Candles merged into a file that already held others: the request's
        // range and count are this run's alone, and writing them would hide
        // the rest of the file (and the gaps between its imports).
        return summary;
    }
    const storage::UniversalDataset* dataset = context.universal_dataset ? &*context.universal_dataset : nullptr;
    // A tick file's coverage is what it holds, never the range asked for.
    storage::RecordTimestamp start = request.start_datetime;
    storage::RecordTimestamp end = request.end_datetime;
    if (context.vaza.selected_path->extension() == ".vaza") {
        try {
            storage::OVTBinaryReader reader(*context.vaza.selected_path);
            reader.open();
            const core::Json& held = reader.metadata();
            if (const auto first = acquisition_stages_envelope_time(held, "start_timestamp")) {
                start = *first;
            }
            if (const auto last = acquisition_stages_envelope_time(held, "end_timestamp")) {
                end = *last;
            }
        } catch (const core::Error&) {
            // An unreadable file is refused by the verification; the request's range stands.
        }
    }
    request.repository->write_dataset_metadata(request.data_type.text(), *context.vaza.selected_path,
                                               request.symbol_id, request.timeframe, start, end,
                                               context.effective_provider_id(), dataset);
    return summary;
}

PipelineStageResult ProviderResolutionStage::execute(AcquisitionContext& context) {
    const StageTimer timer(context, &AcquisitionMetrics::provider_resolution_seconds);
    context.provider = context.provider_registry.get(context.request.provider_id);
    context.provider_id = context.provider->provider_id();
    context.record(status(), "Provider resolved.");
    return stage_result(*this);
}

PipelineStageResult SymbolResolutionStage::execute(AcquisitionContext& context) {
    const StageTimer timer(context, &AcquisitionMetrics::symbol_resolution_seconds);
    context.provider_symbol = resolve_provider_symbol(context);
    context.record(status(), "Symbol resolved.", {{"provider_symbol", context.provider_symbol}});
    return stage_result(*this);
}

PipelineStageResult ProviderAcquisitionStage::execute(AcquisitionContext& context) {
    const StageTimer timer(context, &AcquisitionMetrics::acquisition_seconds);
    const AcquisitionRequest& request = context.request;
    if (!request.data_type.member()) {
        throw core::ValueError("Unsupported acquisition data type: " + std::string(request.data_type.text()));
    }
    if (!context.provider) {
        throw core::RuntimeError("No provider was resolved for the acquisition.");
    }
    data_providers::DownloadProviderRequest download;
    download.repository = request.repository;
    download.symbol = context.provider_symbol;
    download.dataset_type = std::string(request.data_type.text());
    download.timeframe = request.timeframe;
    download.start_datetime = request.start_datetime;
    download.end_datetime = request.end_datetime;
    data_providers::DownloadProviderResult answer =
        context.provider->download_history(download, context.progress_callback, context.cancellation_token);

    context.output_metadata["authoritative_status"] =
        core::ascii_lower(answer.status.empty() ? std::string_view("SUCCESS") : std::string_view(answer.status));
    context.output_metadata["acquisition_metrics"] = answer.metrics.is_object() ? answer.metrics : core::Json::object();
    core::Json missing = core::Json::array();
    for (const core::Json& range : answer.missing_ranges) {
        missing.push_back(range);
    }
    context.output_metadata["missing_ranges"] = std::move(missing);
    context.provider_result = std::move(answer);
    context.record(status(), "Provider acquisition completed.");
    if (context.is_cancelled()) {
        return stage_result(*this, PipelineStageOutcome::CANCELLED);
    }
    return stage_result(*this);
}

PipelineStageResult ValidationStage::execute(AcquisitionContext& context) {
    const StageTimer timer(context, &AcquisitionMetrics::validation_seconds);
    context.validation = context.validator.validate(context.request, acquired_data(context));
    return judged(*this, context, context.validation.valid, context.validation, "Acquisition validation failed.",
                  "Validation completed.");
}

PipelineStageResult NormalizationStage::execute(AcquisitionContext& context) {
    const StageTimer timer(context, &AcquisitionMetrics::normalization_seconds);
    context.normalization = context.normalizer.normalize(context.request, acquired_data(context));
    return judged(*this, context, context.normalization.normalized, context.normalization,
                  "Acquisition normalization failed.", "Normalization completed.");
}

PipelineStageResult VAZAIntegrationStage::execute(AcquisitionContext& context) {
    const StageTimer timer(context, &AcquisitionMetrics::vaza_generation_seconds);
    StoredOutput output;
    if (context.universal_dataset) {
        output = write_universal_dataset_output(context);
    } else if (const auto* answer = std::any_cast<data_providers::DownloadProviderResult>(&context.provider_result)) {
        output.selected_path = answer->selected_path;
        output.paths = answer->paths;
    }
    VAZAIntegrationSummary summary;
    summary.selected_path = present_path(output.selected_path);
    summary.recorded_on_publication = output.recorded_on_publication;
    std::int64_t files = 0;
    for (const auto& [kind, path] : output.paths) {
        summary.paths[kind] = present_path(path);
        files += summary.paths[kind] ? 1 : 0;
    }
    context.vaza = std::move(summary);
    AcquisitionMetrics& metrics = context.metrics_or_started();
    metrics.files = files;
    metrics.bytes_written = path_size(context.vaza.selected_path);
    context.record(status(), "VAZA integration boundary recorded.",
                   {{"selected_path", context.vaza.selected_path ? context.vaza.selected_path->string() : ""}});
    PipelineStageResult result = stage_result(*this);
    result.items_processed = files;
    return result;
}

PipelineStageResult DatasetRegistrationStage::execute(AcquisitionContext& context) {
    if (!context.register_dataset) {
        return stage_result(*this, PipelineStageOutcome::SKIPPED);
    }
    const StageTimer timer(context, &AcquisitionMetrics::dataset_registration_seconds);
    context.dataset = register_dataset(context);
    context.record(status(), "Dataset registration completed.", {{"registered", context.dataset.registered}});
    PipelineStageResult result = stage_result(*this);
    result.items_processed = context.dataset.registered ? 1 : 0;
    return result;
}

}  // namespace tav::providers::acquisition
