// indicator_engine_v2/IndicatorRuntime.cpp
#include "indicator_engine_v2/IndicatorRuntime.hpp"

#include <algorithm>
#include <utility>

#include "indicator_engine_v2/IndicatorDependencyGraph.hpp"

namespace tav::indicator_engine_v2 {

using State = IndicatorLifecycleState;

std::string_view to_text(IndicatorRuntimeReason reason) noexcept {
    switch (reason) {
        case IndicatorRuntimeReason::HISTORICAL_BUILD: return "historical_build";
        case IndicatorRuntimeReason::REPLAY_UPDATE: return "replay_update";
        case IndicatorRuntimeReason::PARAMETER_CHANGE: return "parameter_change";
        case IndicatorRuntimeReason::VISIBILITY_CHANGE: return "visibility_change";
        case IndicatorRuntimeReason::ENABLE_DISABLE: return "enable_disable";
    }
    return "historical_build";
}

IndicatorRuntimeJob IndicatorRuntimeScheduler::historical_build() const {
    return {IndicatorRuntimeReason::HISTORICAL_BUILD, DirtyInputSet::full(), true};
}

IndicatorRuntimeJob IndicatorRuntimeScheduler::replay_update(std::set<std::string> keys,
                                                             std::optional<std::int64_t> changed_from) const {
    return {IndicatorRuntimeReason::REPLAY_UPDATE, DirtyInputSet{std::move(keys), changed_from, false}, true};
}

IndicatorRuntimeJob IndicatorRuntimeScheduler::parameter_change() const {
    return {IndicatorRuntimeReason::PARAMETER_CHANGE, DirtyInputSet::full(), true};
}

IndicatorRuntimeJob IndicatorRuntimeScheduler::visibility_change() const {
    return {IndicatorRuntimeReason::VISIBILITY_CHANGE, DirtyInputSet{}, true};
}

IndicatorRuntimeJob IndicatorRuntimeScheduler::enable_disable() const {
    return {IndicatorRuntimeReason::ENABLE_DISABLE, DirtyInputSet::full(), true};
}

IndicatorRuntime::IndicatorRuntime(CalculationEngine& calculation_engine, IndicatorPublicationLayer& publication_layer,
                                   IndicatorLifecycleTracker lifecycle, DirtyPropagationEngine dirty_propagation)
    : calculation_engine_(&calculation_engine),
      publication_layer_(&publication_layer),
      lifecycle_(std::move(lifecycle)),
      dirty_propagation_(dirty_propagation) {}

void IndicatorRuntime::register_model(const IndicatorBaseModel& model) {
    const std::string& id = model.indicator_id();
    lifecycle_.register_indicator(id);
    lifecycle_.transition(id, State::CREATED, "create");
    lifecycle_.transition(id, State::INITIALIZED, "initialize");
}

void IndicatorRuntime::destroy_model(const std::string& indicator_id) { lifecycle_.destroy(indicator_id); }

void IndicatorRuntime::mark_before(const ModelList& ordered, IndicatorRuntimeReason reason) {
    const IndicatorOutputCache& cache = calculation_engine_->output_cache();
    for (const IndicatorBaseModel* model : ordered) {
        const std::string& id = model->indicator_id();
        const State current = lifecycle_.state(id).value_or(State::REGISTERED);
        if (current == State::DISABLED || current == State::DESTROYED) continue;
        const bool full = reason == IndicatorRuntimeReason::HISTORICAL_BUILD ||
                          reason == IndicatorRuntimeReason::PARAMETER_CHANGE || cache.get(id) == nullptr;
        const State target = full ? State::HISTORICAL_BUILD : State::INCREMENTAL_UPDATES;
        if (current == State::HIDDEN && target == State::INCREMENTAL_UPDATES) continue;
        if (current != target) lifecycle_.transition(id, target, std::string(to_text(reason)));
    }
}

void IndicatorRuntime::mark_after(const ModelList& ordered, const CalculationResult& result) {
    for (const IndicatorBaseModel* model : ordered) {
        const std::string& id = model->indicator_id();
        if (std::find(result.calculated.begin(), result.calculated.end(), id) == result.calculated.end()) continue;
        const State target = model->visible() ? State::PUBLICATION_READY : State::HIDDEN;
        if (lifecycle_.state(id).value_or(State::REGISTERED) != target) {
            lifecycle_.transition(id, target, "calculation_complete");
        }
    }
}

IndicatorRuntimeResult IndicatorRuntime::execute(const ModelList& models, const IndicatorRuntimeContext& context,
                                                 const IndicatorRuntimeJob& job) {
    IndicatorRuntimeResult result;
    ModelList ordered = context.dependency_graph().order(models);
    result.dirty = dirty_propagation_.propagate(ordered, job.dirty_inputs);
    mark_before(ordered, job.reason);
    CalculationRequest request{context.source_revision(), &context, result.dirty.dirty_inputs};
    result.calculation = calculation_engine_->calculate(ordered, request);
    mark_after(ordered, result.calculation);
    if (job.publish) result.published = publication_layer_->publish_visible();
    result.execution_order.reserve(ordered.size());
    for (const IndicatorBaseModel* model : ordered) result.execution_order.push_back(model->indicator_id());
    return result;
}

}  // namespace tav::indicator_engine_v2
