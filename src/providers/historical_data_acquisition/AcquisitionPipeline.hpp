// providers/historical_data_acquisition/AcquisitionPipeline.hpp
//
// An acquisition is a fixed sequence of replaceable stages over one shared
// context. The executor runs them in order and times each one; it asks the
// cancellation token before every stage (never after the last), turns a
// stage's exception into a failed result, and stops at the first result that
// failed or was cancelled. A stage that wants to report cancellation itself
// returns the outcome "cancelled".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "providers/historical_data_acquisition/AcquisitionContext.hpp"

namespace tav::providers::acquisition {

class AcquisitionPipelineStage {
public:
    virtual ~AcquisitionPipelineStage() = default;
    [[nodiscard]] virtual std::string stage_id() const = 0;
    [[nodiscard]] virtual std::string stage_name() const = 0;
    //! The status the context shows while the stage runs.
    [[nodiscard]] virtual AcquisitionStatus status() const = 0;
    //! May throw; the executor turns that into a failed result.
    virtual PipelineStageResult execute(AcquisitionContext& context) = 0;
};

using StagePointer = std::shared_ptr<AcquisitionPipelineStage>;

class AcquisitionPipeline {
public:
    explicit AcquisitionPipeline(std::vector<StagePointer> stages = {}) : stages_(std::move(stages)) {}

    void register_stage(StagePointer stage) { stages_.push_back(std::move(stage)); }
    //! Removes every stage with that id.
    void unregister(std::string_view stage_id);
    //! A snapshot of the current order.
    [[nodiscard]] std::vector<StagePointer> stages() const { return stages_; }

private:
    std::vector<StagePointer> stages_;
};

//! The seven default stages: provider resolution, symbol resolution, provider
//! acquisition, validation, normalisation, VAZA integration, dataset registration.
[[nodiscard]] AcquisitionPipeline default_acquisition_pipeline();

class AcquisitionPipelineExecutor {
public:
    explicit AcquisitionPipelineExecutor(AcquisitionPipeline pipeline) : pipeline_(std::move(pipeline)) {}

    //! Runs the stages over `context` and returns it.
    AcquisitionContext& execute(AcquisitionContext& context) const;

private:
    AcquisitionPipeline pipeline_;
};

//! A result of `stage` with its id, name and status and the given outcome.
[[nodiscard]] PipelineStageResult stage_result(const AcquisitionPipelineStage& stage,
                                               PipelineStageOutcome outcome = PipelineStageOutcome::COMPLETED);

}  // namespace tav::providers::acquisition
