// providers/historical_data_acquisition/AcquisitionPipeline.cpp
#include "providers/historical_data_acquisition/AcquisitionPipeline.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "providers/historical_data_acquisition/AcquisitionStages.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"

namespace tav::providers::acquisition {

void AcquisitionPipeline::unregister(std::string_view stage_id) {
    std::erase_if(stages_, [stage_id](const StagePointer& stage) { return stage->stage_id() == stage_id; });
}

AcquisitionPipeline default_acquisition_pipeline() {
    return AcquisitionPipeline({
        std::make_shared<ProviderResolutionStage>(),
        std::make_shared<SymbolResolutionStage>(),
        std::make_shared<ProviderAcquisitionStage>(),
        std::make_shared<ValidationStage>(),
        std::make_shared<NormalizationStage>(),
        std::make_shared<VAZAIntegrationStage>(),
        std::make_shared<DatasetRegistrationStage>(),
    });
}

PipelineStageResult stage_result(const AcquisitionPipelineStage& stage, PipelineStageOutcome outcome) {
    PipelineStageResult result;
    result.stage_id = stage.stage_id();
    result.stage_name = stage.stage_name();
    result.status = stage.status();
    result.outcome = outcome;
    if (outcome == PipelineStageOutcome::FAILED) {
        result.status = AcquisitionStatus::FAILED;
    } else if (outcome == PipelineStageOutcome::CANCELLED) {
        result.status = AcquisitionStatus::CANCELLED;
    }
    return result;
}

namespace {

PipelineStageResult failed_result(AcquisitionContext& context, const AcquisitionPipelineStage& stage,
                                   std::string message) {
    PipelineStageResult result = stage_result(stage, PipelineStageOutcome::FAILED);
    result.errors.push_back(message);
    context.record(AcquisitionStatus::FAILED, std::move(message), {{"stage_id", result.stage_id}});
    return result;
}

}  // namespace

AcquisitionContext& AcquisitionPipelineExecutor::execute(AcquisitionContext& context) const {
    for (const StagePointer& stage : pipeline_.stages()) {
        if (context.is_cancelled()) {
            context.status = AcquisitionStatus::CANCELLED;
            context.stage_results.push_back(stage_result(*stage, PipelineStageOutcome::CANCELLED));
            break;
        }
        context.status = stage->status();
        const auto started = std::chrono::steady_clock::now();
        PipelineStageResult result;
        try {
            result = stage->execute(context);
        } catch (const std::exception& failure) {
            // A provider's failure text can carry a signed address or a key:
            // it is redacted before it reaches the errors, the log or the history.
            result = failed_result(context, *stage, sanitize_provider_message(failure));
        } catch (...) {
            result = failed_result(context, *stage, "Unknown failure.");
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        PipelineStageMetrics metrics;
        metrics.stage_id = result.stage_id;
        metrics.stage_name = result.stage_name;
        metrics.execution_seconds = seconds;
        metrics.outcome = result.outcome;
        metrics.success = result.outcome == PipelineStageOutcome::COMPLETED;
        metrics.failure = result.outcome == PipelineStageOutcome::FAILED;
        metrics.skipped = result.outcome == PipelineStageOutcome::SKIPPED;
        metrics.items_processed = result.items_processed;
        metrics.warning_count = static_cast<std::int64_t>(result.warnings.size());
        metrics.error_count = static_cast<std::int64_t>(result.errors.size());

        context.warnings.insert(context.warnings.end(), result.warnings.begin(), result.warnings.end());
        context.errors.insert(context.errors.end(), result.errors.begin(), result.errors.end());
        context.status = result.status;
        const bool stop = result.should_stop();
        context.stage_results.push_back(std::move(result));
        context.stage_metrics.push_back(std::move(metrics));
        if (stop) {
            break;
        }
    }
    return context;
}

}  // namespace tav::providers::acquisition
