// providers/historical_data_acquisition/AcquisitionJob.cpp
#include "providers/historical_data_acquisition/AcquisitionJob.hpp"

#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers::acquisition {

AcquisitionJob::AcquisitionJob(AcquisitionRequest request,
                               const data_providers::DataProviderRegistry* provider_registry,
                               const instruments::SymbolRegistry* symbol_registry,
                               std::shared_ptr<const AcquisitionValidator> validator,
                               std::shared_ptr<const AcquisitionNormalizer> normalizer,
                               std::shared_ptr<AcquisitionLogger> logger, std::optional<AcquisitionPipeline> pipeline)
    : request_(std::move(request)),
      provider_registry_(provider_registry != nullptr ? *provider_registry
                                                      : data_providers::default_provider_registry()),
      symbol_registry_(symbol_registry),
      validator_(validator ? std::move(validator) : std::make_shared<NoOpAcquisitionValidator>()),
      normalizer_(normalizer ? std::move(normalizer) : std::make_shared<NoOpAcquisitionNormalizer>()),
      logger_(logger ? std::move(logger) : std::make_shared<AcquisitionLogger>()),
      pipeline_(pipeline ? std::move(*pipeline) : default_acquisition_pipeline()) {}

void AcquisitionJob::cancel(core::CancellationFlag* token) {
    if (token != nullptr) {
        token->set();
    }
    status_ = AcquisitionStatus::CANCELLED;
}

AcquisitionResult AcquisitionJob::run(const data_providers::ProgressCallback& progress_callback,
                                      const core::CancellationToken* cancellation_token, bool register_dataset) {
    AcquisitionContext context(request_, provider_registry_, symbol_registry_, *validator_, *normalizer_, *logger_);
    context.progress_callback = progress_callback;
    context.cancellation_token = cancellation_token;
    context.register_dataset = register_dataset;
    context.provider_symbol = request_.symbol_id;
    context.metrics_or_started();

    AcquisitionPipelineExecutor(pipeline_).execute(context);

    if (context.status != AcquisitionStatus::CANCELLED && context.status != AcquisitionStatus::FAILED) {
        const auto found = context.output_metadata.find("authoritative_status");
        const std::string authoritative =
            found != context.output_metadata.end() && found->second.is_string() ? found->second.get<std::string>()
                                                                                : "completed";
        if (authoritative == "partial") {
            context.status = AcquisitionStatus::PARTIAL;
            context.record(context.status, "Acquisition partially completed; valid coverage was preserved.");
        } else if (authoritative == "failure") {
            context.status = AcquisitionStatus::FAILED;
            context.errors.emplace_back(PROVIDER_REPORTED_FAILURE_MESSAGE);
            context.record(context.status, std::string(PROVIDER_REPORTED_FAILURE_MESSAGE));
        } else {
            context.status = AcquisitionStatus::COMPLETED;
            context.record(context.status, "Acquisition completed.");
        }
    }
    status_ = context.status;
    context.metrics_or_started().completed_at = local_time_now();

    AcquisitionResult result;
    result.status = context.status;
    // What was acquired: a stage may have narrowed or widened the range.
    result.request = context.request;
    result.provider_id = context.effective_provider_id();
    result.symbol_id = request_.symbol_id;
    result.provider_symbol = context.provider_symbol.empty() ? request_.symbol_id : context.provider_symbol;
    result.success = context.status == AcquisitionStatus::COMPLETED || context.status == AcquisitionStatus::PARTIAL;
    result.warnings = std::move(context.warnings);
    result.errors = std::move(context.errors);
    result.statistics = {{"files", context.metrics->files},
                         {"bytes_written", context.metrics->bytes_written},
                         {"stage_count", context.stage_results.size()}};
    result.dataset = std::move(context.dataset);
    result.vaza = std::move(context.vaza);
    result.validation = std::move(context.validation);
    result.normalization = std::move(context.normalization);
    result.metrics = context.metrics;
    result.output_metadata = std::move(context.output_metadata);
    result.stage_results = std::move(context.stage_results);
    result.stage_metrics = std::move(context.stage_metrics);
    result.universal_dataset = std::move(context.universal_dataset);
    result.provider_result = std::move(context.provider_result);
    return result;
}

}  // namespace tav::providers::acquisition
