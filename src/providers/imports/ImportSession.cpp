// providers/imports/ImportSession.cpp
#include "providers/imports/ImportSession.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "instruments/SymbolRegistry.hpp"
#include "providers/historical_data_acquisition/AcquisitionJob.hpp"
#include "providers/imports/CsvSourceClock.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "storage/CoverageSegments.hpp"

namespace tav::providers::imports {

namespace {

using acquisition::AcquisitionStatus;
using acquisition::PipelineStageOutcome;

constexpr std::string_view IMPORT_ERROR_CATEGORY_KEY = "import_error_category";

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        out += (out.empty() ? "" : ", ") + part;
    }
    return out;
}

core::Json map_to_json(const storage::MetadataMap& map) {
    core::Json out = core::Json::object();
    for (const auto& [key, value] : map) {
        out[key] = value;
    }
    return out;
}

//! The job's result in its dict form: what a caller shows or stores of it.
core::Json acquisition_result_dict(const acquisition::AcquisitionResult& result) {
    core::Json out{{"status", core::enum_text(result.status)},
                   {"provider_id", result.provider_id},
                   {"symbol_id", result.symbol_id},
                   {"provider_symbol", result.provider_symbol},
                   {"success", result.success},
                   {"warnings", result.warnings},
                   {"errors", result.errors},
                   {"statistics", map_to_json(result.statistics)},
                   {"output_metadata", map_to_json(result.output_metadata)},
                   {"registered", result.dataset.registered}};
    out["dataset_path"] = result.dataset.dataset_path ? core::Json(result.dataset.dataset_path->string()) : nullptr;
    out["vaza_path"] = result.vaza.selected_path ? core::Json(result.vaza.selected_path->string()) : nullptr;
    out["request"] = {{"symbol_id", result.request.symbol_id},
                      {"market_id", result.request.market_id.text()},
                      {"start_datetime", iso_text(result.request.start_datetime)},
                      {"end_datetime", iso_text(result.request.end_datetime)}};
    return out;
}

ImportSessionStatus session_status(AcquisitionStatus status) {
    switch (status) {
        case AcquisitionStatus::COMPLETED: return ImportSessionStatus::COMPLETED;
        case AcquisitionStatus::CANCELLED: return ImportSessionStatus::CANCELLED;
        case AcquisitionStatus::FAILED: return ImportSessionStatus::FAILED;
        default: return ImportSessionStatus::ACQUIRING;
    }
}

}  // namespace

std::string skipped_rows_warning(const core::Json& statistics) {
    const auto count = [&](const char* key) -> std::int64_t {
        const auto found = statistics.is_object() ? statistics.find(key) : statistics.end();
        return found != statistics.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
    };
    const auto first_row = [&](const char* row_key, const char* text_key, const char* reason_key = nullptr) {
        std::string text;
        if (const std::int64_t first = count(row_key); first > 0) {
            const auto found = statistics.find(text_key);
            text += "; the first is row " + std::to_string(first);
            if (const core::Json* reason = reason_key != nullptr ? core::find_key(statistics, reason_key) : nullptr;
                reason != nullptr && reason->is_string() && !reason->get<std::string>().empty()) {
                text += ", which has " + reason->get<std::string>();
            }
            if (found != statistics.end() && found->is_string()) {
                text += ": " + found->get<std::string>();
            }
        }
        return text;
    };
    const std::int64_t far = count("rows_far_outside");
    const std::int64_t unreadable = count("rows_rejected") - far;
    std::string text;
    if (unreadable > 0) {
        text = "Skipped " + std::to_string(unreadable) + " of " + std::to_string(count("rows_read")) +
               " rows that could not be read" + first_row("first_rejected_row", "first_rejected_text", "first_rejected_reason") + ".";
    }
    if (far > 0) {
        const auto usual = statistics.find("usual_range");
        text += std::string(text.empty() ? "" : " ") + "Skipped " + std::to_string(far) + " of " +
                std::to_string(count("rows_read")) + " rows dated far outside the file's other rows" +
                (usual != statistics.end() && usual->is_string() ? " (" + usual->get<std::string>() + ")" : "") +
                first_row("first_far_row", "first_far_text") + ".";
    }
    return text;
}

ImportAdapterAcquisitionStage::ImportAdapterAcquisitionStage(ImportSource source,
                                                             std::shared_ptr<const ImportAdapter> adapter,
                                                             ImportOptions options)
    : NamedAcquisitionStage("import_adapter", "Import Adapter", AcquisitionStatus::ACQUIRING),
      source_(std::move(source)),
      adapter_(std::move(adapter)),
      options_(std::move(options)) {}

acquisition::PipelineStageResult ImportAdapterAcquisitionStage::execute(acquisition::AcquisitionContext& context) {
    const auto started = std::chrono::steady_clock::now();
    auto cancelled = [this] {
        acquisition::PipelineStageResult result = acquisition::stage_result(*this, PipelineStageOutcome::CANCELLED);
        result.status = AcquisitionStatus::CANCELLED;
        return result;
    };
    context.provider_id = options_.provider_id;
    context.provider_symbol = options_.imported_symbol.empty() ? context.request.symbol_id : options_.imported_symbol;

    std::optional<ImportAdapterResult> read;
    try {
        read = adapter_->import_data(source_, options_, context.progress_callback, context.cancellation_token);
    } catch (const ImportCancelled&) {
        return cancelled();
    } catch (const ImportWorkflowError& error) {
        // The pipeline keeps only the text; the category tells the caller
        // which settings to fix (a missing zone, a last-price mapping).
        context.output_metadata[std::string(IMPORT_ERROR_CATEGORY_KEY)] = std::string(core::enum_text(error.category()));
        throw;
    }
    ImportAdapterResult& imported = *read;
    if (!imported.provider_id.empty()) {
        context.provider_id = imported.provider_id;
    }
    if (!imported.provider_symbol.empty()) {
        context.provider_symbol = imported.provider_symbol;
    }
    // The stored file is named, and the dataset registered, with the range of
    // everything read; the preview only saw the first rows.
    const auto [first, last] = imported.dataset.date_range();
    if (first && last) {
        context.request.start_datetime = *first;
        context.request.end_datetime = *last;
    }

    const auto reported_rows = imported.statistics.is_object() ? imported.statistics.find("rows")
                                                               : imported.statistics.end();
    std::int64_t rows = static_cast<std::int64_t>(imported.dataset.record_count());
    if (reported_rows != imported.statistics.end() && reported_rows->is_number_integer() &&
        reported_rows->get<std::int64_t>() != 0) {
        rows = reported_rows->get<std::int64_t>();
    }
    std::int64_t bytes_read = 0;
    for (const auto& path : source_.paths) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        bytes_read += error ? 0 : static_cast<std::int64_t>(size);
    }
    const bool ticks = imported.dataset.schema().record_type.text() == "tick";
    acquisition::AcquisitionMetrics& metrics = context.metrics_or_started();
    metrics.acquisition_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    metrics.rows = rows;
    metrics.ticks = ticks ? rows : 0;
    metrics.files = static_cast<std::int64_t>(source_.paths.size());

    core::Json statistics = imported.statistics.is_object() ? imported.statistics : empty_metadata();
    statistics["bytes_read"] = bytes_read;
    core::Json working_files = core::Json::array();
    for (const auto& file : imported.working_files) {
        working_files.push_back(file.string());
    }
    statistics["working_files"] = std::move(working_files);
    // What the completion box shows: the dataset as stored.
    statistics["symbol"] = context.request.symbol_id;
    statistics["data_type"] = ticks ? "tick" : "candle";
    statistics["timeframe"] = ticks ? std::string("Tick") : context.request.timeframe;
    if (first && last) {
        const std::string timeframe = core::ascii_upper(core::trim_ascii(context.request.timeframe));
        if (!ticks && is_daily_or_longer_timeframe(timeframe)) {
            // Daily bars as their market dates them, as the library lists them.
            const std::string& zone = imported.dataset.metadata().timezone_name;
            const auto day_text = [&](storage::RecordTimestamp stamp) {
                return core::format_iso_utc(core::UtcTime{storage::candle_trading_day(stamp.epoch_us(),
                                                                                      stamp.is_aware(), timeframe,
                                                                                      zone)})
                    .substr(0, 10);
            };
            statistics["date_range"] = day_text(*first) + " to " + day_text(*last);
        } else {
            const auto minute_text = [](storage::RecordTimestamp stamp) {
                std::string text = iso_text(stamp).substr(0, 16);
                std::replace(text.begin(), text.end(), 'T', ' ');
                return text;
            };
            statistics["date_range"] = minute_text(*first) + " to " + minute_text(*last) + " UTC";
        }
    }
    context.output_metadata["import_source"] = source_.to_dict();
    context.output_metadata["import_adapter_id"] = adapter_->adapter_id();
    context.output_metadata["universal_dataset_schema"] = imported.dataset.schema().schema_id;
    context.output_metadata["import_statistics"] = std::move(statistics);

    // The records move on to the later stages; the kept adapter result holds
    // the dataset's description only, so the records are in memory once.
    storage::UniversalDataset description(imported.dataset.metadata(), imported.dataset.schema());
    context.universal_dataset = std::move(imported.dataset);
    imported.dataset = std::move(description);
    context.provider_result = std::move(imported);
    context.record(AcquisitionStatus::ACQUIRING, "Import adapter completed.",
                   {{"adapter_id", adapter_->adapter_id()}, {"provider_symbol", context.provider_symbol}});
    if (context.is_cancelled()) {
        return cancelled();
    }
    acquisition::PipelineStageResult result = acquisition::stage_result(*this);
    result.items_processed = rows;
    return result;
}

ImportSession::ImportSession(ImportSource source, storage::DataRepository& repository,
                             std::shared_ptr<const ImportAdapterRegistry> adapter_registry,
                             std::shared_ptr<const ImportProfileRegistry> profile_registry,
                             const instruments::SymbolRegistry* symbol_registry,
                             std::shared_ptr<const data_providers::DataProviderRegistry> provider_registry,
                             std::shared_ptr<acquisition::AcquisitionLogger> logger)
    : source_(std::move(source)),
      repository_(repository),
      adapter_registry_(adapter_registry ? std::move(adapter_registry)
                                         : std::make_shared<const ImportAdapterRegistry>(
                                               default_import_adapter_registry())),
      profile_registry_(profile_registry ? std::move(profile_registry)
                                         : std::make_shared<const ImportProfileRegistry>()),
      symbol_registry_(symbol_registry),
      provider_registry_(provider_registry ? std::move(provider_registry)
                                           : std::make_shared<const data_providers::DataProviderRegistry>()),
      logger_(logger ? std::move(logger) : std::make_shared<acquisition::AcquisitionLogger>()) {}

ImportOptions ImportSession::with_profile(const std::optional<ImportOptions>& options) const {
    if (!options) {
        return {};
    }
    if (options->profile_id.empty()) {
        return *options;
    }
    return profile_registry_->get(options->profile_id).options_with_overrides(*options);
}

ImportFormatDetection ImportSession::detect_format(const std::optional<ImportOptions>& options) {
    status_ = ImportSessionStatus::DETECTING_FORMAT;
    const ImportOptions resolved = with_profile(options);
    detection_ = adapter_registry_->detect(source_, resolved.adapter_id);
    return *detection_;
}

ImportPreview ImportSession::preview(const std::optional<ImportOptions>& options,
                                    const ImportProgressCallback& progress,
                                    const core::CancellationToken* cancellation) {
    const ImportOptions resolved = with_profile(options);
    raise_if_import_cancelled(cancellation);
    if (!detection_) {
        (void)detect_format(resolved);
    }
    status_ = ImportSessionStatus::PREVIEWING;
    preview_ = adapter_registry_->get(detection_->adapter_id)
                   ->preview_with_progress(source_, resolved, progress, cancellation);
    return *preview_;
}

ImportResult ImportSession::run(const std::optional<ImportOptions>& options,
                                const ImportProgressCallback& progress_callback,
                                const core::CancellationToken* cancellation_token, bool register_dataset) {
    const ImportOptions resolved = with_profile(options);
    auto failed = [this](ImportSessionStatus status) {
        status_ = status;
        ImportResult result;
        result.status = status;
        result.source = source_;
        result.detection = detection_;
        result.preview = preview_;
        return result;
    };
    try {
        return acquire(resolved, progress_callback, cancellation_token, register_dataset);
    } catch (const ImportCancelled& error) {
        ImportResult result = failed(ImportSessionStatus::CANCELLED);
        result.warnings = {error.what()};
        result.statistics = {{"error_category", "cancelled"}};
        return result;
    } catch (const ImportWorkflowError& error) {
        ImportResult result = failed(ImportSessionStatus::FAILED);
        result.errors = {error.what()};
        result.statistics = {{"error_category", core::enum_text(error.category())}};
        return result;
    } catch (const std::exception& error) {
        ImportResult result = failed(ImportSessionStatus::FAILED);
        result.errors = {error.what()};
        result.statistics = {{"error_category", "validation_failed"}};
        return result;
    }
}

ImportResult ImportSession::acquire(const ImportOptions& options, const ImportProgressCallback& progress_callback,
                                    const core::CancellationToken* cancellation_token, bool register_dataset) {
    const ImportPreview preview = preview_ ? *preview_ : this->preview(options);
    const auto required = preview.detection.metadata.find("mapping_required");
    if (required != preview.detection.metadata.end() && required->is_boolean() && required->get<bool>() &&
        options.profile_id.empty() && options.column_mapping.roles.empty()) {
        throw ImportMappingRequired();
    }
    const auto adapter = adapter_registry_->get(preview.detection.adapter_id);

    ImportOptions resolved = resolve_options_against_preview(options, preview);
    if (resolved.metadata_flag("require_explicit_timezone")) {
        ImportPreflight preflight = build_import_preflight(preview, resolved);
        resolved = std::move(preflight.options);
        if (!preflight.missing_fields.empty()) {
            const bool zone_only =
                preflight.missing_fields.size() == 1 && preflight.missing_fields.front() == "Timezone";
            throw ImportWorkflowError(
                zone_only ? ImportErrorCategory::TIMEZONE_REQUIRED : ImportErrorCategory::METADATA_REQUIRED,
                "Required import fields are unresolved: " + joined(preflight.missing_fields) + ".");
        }
    }
    const std::string symbol = canonical_symbol(resolved);
    if (!resolved.start_datetime || !resolved.end_datetime) {
        throw core::ValueError("Import preview must provide a date range before acquisition.");
    }

    acquisition::AcquisitionRequest request;
    request.repository = &repository_;
    request.market_id = std::string(resolved.market_id.text());
    request.exchange_id = std::string(resolved.exchange_id.text());
    request.symbol_id = symbol;
    request.provider_id = resolved.provider_id;
    // Until the adapter has read the whole source; its stage then sets the dataset's own range.
    request.start_datetime = record_timestamp(*resolved.start_datetime);
    request.end_datetime = record_timestamp(*resolved.end_datetime);
    request.timeframe = resolved.timeframe;
    request.data_type = std::string(resolved.data_type.text());
    request.options["provider_symbol"] = resolved.imported_symbol.empty() ? symbol : resolved.imported_symbol;
    request.options["import_detection"] = preview.detection.to_dict();
    request.options["import_preview"] = preview.to_dict();
    request.options["timezone"] = resolved.timezone.to_dict();
    request.options["column_mapping"] = resolved.column_mapping.to_dict();
    if (resolved.metadata.is_object()) {
        for (const auto& [key, value] : resolved.metadata.items()) {
            request.options[key] = value;
        }
    }

    acquisition::AcquisitionPipeline pipeline({
        std::make_shared<ImportAdapterAcquisitionStage>(source_, adapter, resolved),
        std::make_shared<acquisition::ValidationStage>(),
        std::make_shared<acquisition::NormalizationStage>(),
        std::make_shared<acquisition::VAZAIntegrationStage>(),
        std::make_shared<acquisition::DatasetRegistrationStage>(),
    });
    status_ = ImportSessionStatus::ACQUIRING;
    acquisition::AcquisitionJob job(std::move(request), provider_registry_.get(), symbol_registry_, nullptr, nullptr,
                                    logger_, std::move(pipeline));
    const acquisition::AcquisitionResult outcome = job.run(progress_callback, cancellation_token, register_dataset);
    status_ = session_status(outcome.status);

    ImportResult result;
    result.status = status_;
    result.source = source_;
    result.detection = preview.detection;
    result.preview = preview;
    result.acquisition_result = acquisition_result_dict(outcome);
    result.success = outcome.success;
    result.warnings = preview.warnings;
    result.warnings.insert(result.warnings.end(), outcome.warnings.begin(), outcome.warnings.end());
    result.errors = outcome.errors;
    result.statistics = map_to_json(outcome.statistics);
    if (const auto category = outcome.output_metadata.find(IMPORT_ERROR_CATEGORY_KEY);
        !outcome.success && category != outcome.output_metadata.end()) {
        result.statistics["error_category"] = category->second;
    }
    if (const auto found = outcome.output_metadata.find("import_statistics");
        found != outcome.output_metadata.end() && found->second.is_object()) {
        for (const auto& [key, value] : found->second.items()) {
            result.statistics[key] = value;
        }
    }
    if (result.success) {
        // The whole file is read: what the import skipped replaces what the preview saw in its sample.
        std::erase_if(result.warnings, [](const std::string& warning) {
            return warning.find(SAMPLED_ROWS_REFUSED_WARNING) != std::string::npos;
        });
        if (const std::string skipped = skipped_rows_warning(result.statistics); !skipped.empty()) {
            result.warnings.push_back(skipped);
        }
    }
    return result;
}

std::string ImportSession::canonical_symbol(const ImportOptions& options) const {
    if (!options.symbol_id.empty()) {
        return options.symbol_id;
    }
    if (options.imported_symbol.empty()) {
        throw core::ValueError("Imported symbol could not be resolved.");
    }
    if (symbol_registry_ != nullptr) {
        if (const auto found = symbol_registry_->find_by_provider(options.provider_id, options.imported_symbol)) {
            return found->symbol_id;
        }
        if (const auto found = symbol_registry_->find_by_alias(options.imported_symbol)) {
            return found->symbol_id;
        }
    }
    return options.imported_symbol;
}

ImportOptions resolve_options_against_preview(const ImportOptions& options, const ImportPreview& preview) {
    ImportOptions resolved = options;
    if (resolved.imported_symbol.empty()) {
        resolved.imported_symbol = preview.imported_symbol;
    }
    if (resolved.provider_id.empty()) {
        resolved.provider_id = preview.provider_id;
    }
    if (resolved.market_id == core::MarketId::UNKNOWN) {
        resolved.market_id = preview.market_id;
    }
    if (resolved.exchange_id == core::ExchangeId::UNKNOWN) {
        resolved.exchange_id = preview.exchange_id;
    }
    const bool profile = !options.profile_id.empty();
    if (!profile && !options.metadata_flag("explicit_data_type") && !preview.data_type.text().empty()) {
        resolved.data_type = preview.data_type;
    }
    if (!profile && !options.metadata_flag("explicit_timeframe") && !preview.timeframe.empty()) {
        resolved.timeframe = preview.timeframe;
    }
    if (!resolved.start_datetime) {
        resolved.start_datetime = preview.start_datetime;
    }
    if (!resolved.end_datetime) {
        resolved.end_datetime = preview.end_datetime;
    }
    if (resolved.timezone.mode == ImportTimezoneMode::UNKNOWN) {
        resolved.timezone = preview.timezone;
    }
    return resolved;
}

}  // namespace tav::providers::imports
