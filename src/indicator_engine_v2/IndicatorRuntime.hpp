// indicator_engine_v2/IndicatorRuntime.hpp
//
// Runs one job over a set of models in a fixed order of steps: order them,
// widen the dirty inputs, mark their lifecycle, calculate, mark again,
// publish. The scheduler only turns a reason into a job.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "indicator_engine_v2/CalculationEngine.hpp"
#include "indicator_engine_v2/DirtyPropagationEngine.hpp"
#include "indicator_engine_v2/IndicatorLifecycleTracker.hpp"
#include "indicator_engine_v2/IndicatorPublicationLayer.hpp"

namespace tav::indicator_engine_v2 {

enum class IndicatorRuntimeReason { HISTORICAL_BUILD, REPLAY_UPDATE, PARAMETER_CHANGE, VISIBILITY_CHANGE, ENABLE_DISABLE };

//! "historical_build", "replay_update", "parameter_change", "visibility_change", "enable_disable".
[[nodiscard]] std::string_view to_text(IndicatorRuntimeReason reason) noexcept;

struct IndicatorRuntimeJob {
    IndicatorRuntimeReason reason = IndicatorRuntimeReason::HISTORICAL_BUILD;
    DirtyInputSet dirty_inputs;
    bool publish = true;
    bool operator==(const IndicatorRuntimeJob&) const = default;
};

struct IndicatorRuntimeResult {
    CalculationResult calculation;
    DirtyPropagationResult dirty;
    std::vector<PublishedIndicatorOutput> published;
    std::vector<std::string> execution_order;
};

class IndicatorRuntimeScheduler {
public:
    [[nodiscard]] IndicatorRuntimeJob historical_build() const;
    [[nodiscard]] IndicatorRuntimeJob replay_update(std::set<std::string> keys,
                                                    std::optional<std::int64_t> changed_from) const;
    [[nodiscard]] IndicatorRuntimeJob parameter_change() const;
    [[nodiscard]] IndicatorRuntimeJob visibility_change() const;
    [[nodiscard]] IndicatorRuntimeJob enable_disable() const;
};

class IndicatorRuntime {
public:
    //! The calculation engine and the publication layer are borrowed and should
    //! share one output cache.
    IndicatorRuntime(CalculationEngine& calculation_engine, IndicatorPublicationLayer& publication_layer,
                     IndicatorLifecycleTracker lifecycle = IndicatorLifecycleTracker(),
                     DirtyPropagationEngine dirty_propagation = DirtyPropagationEngine());

    [[nodiscard]] CalculationEngine& calculation_engine() const noexcept { return *calculation_engine_; }
    [[nodiscard]] IndicatorPublicationLayer& publication_layer() const noexcept { return *publication_layer_; }
    [[nodiscard]] IndicatorLifecycleTracker& lifecycle() noexcept { return lifecycle_; }
    [[nodiscard]] const IndicatorLifecycleTracker& lifecycle() const noexcept { return lifecycle_; }
    [[nodiscard]] const DirtyPropagationEngine& dirty_propagation() const noexcept { return dirty_propagation_; }

    //! Registered, then created ("create") and initialized ("initialize").
    void register_model(const IndicatorBaseModel& model);
    void destroy_model(const std::string& indicator_id);
    //! Ordering failures (a cycle, a missing dependency) come before any state
    //! changes; a model's error ends the execution with the before-marks made.
    [[nodiscard]] IndicatorRuntimeResult execute(const ModelList& models, const IndicatorRuntimeContext& context,
                                                 const IndicatorRuntimeJob& job);

private:
    void mark_before(const ModelList& ordered, IndicatorRuntimeReason reason);
    void mark_after(const ModelList& ordered, const CalculationResult& result);

    CalculationEngine* calculation_engine_;
    IndicatorPublicationLayer* publication_layer_;
    IndicatorLifecycleTracker lifecycle_;
    DirtyPropagationEngine dirty_propagation_;
};

}  // namespace tav::indicator_engine_v2
