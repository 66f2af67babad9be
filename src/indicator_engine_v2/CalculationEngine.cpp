// indicator_engine_v2/CalculationEngine.cpp
#include "indicator_engine_v2/CalculationEngine.hpp"

#include "core/Errors.hpp"

namespace tav::indicator_engine_v2 {

bool is_affected(const IndicatorBaseModel& model, const DirtyInputSet& dirty_inputs) {
    if (dirty_inputs.full_rebuild) return true;
    for (const auto& input : model.definition().inputs) {
        if (dirty_inputs.keys.contains(input.key)) return true;
    }
    for (const auto& dependency : model.definition().dependencies) {
        if (dirty_inputs.keys.contains(dependency.key)) return true;
    }
    return false;
}

CalculationResult CalculationEngine::calculate(const ModelList& models, const CalculationRequest& request) {
    if (request.context == nullptr) throw core::ValueError("Calculation request has no context");
    const IndicatorRuntimeContext& context = *request.context;
    const DirtyInputSet& dirty = request.dirty_inputs;
    CalculationResult result;
    for (IndicatorBaseModel* model : models) {
        const std::string& id = model->indicator_id();
        if (!model->enabled() || !is_affected(*model, dirty)) {
            result.skipped.push_back(id);
            continue;
        }
        std::optional<IndicatorOutputMap> outputs;
        const CachedIndicatorOutput* cached = output_cache_->get(id);
        if (cached != nullptr && model->definition().supports_incremental && !dirty.full_rebuild &&
            dirty.changed_from.has_value()) {
            outputs = model->update_incremental(context, cached->outputs, *dirty.changed_from);
            if (outputs) result.incremental_updates.push_back(id);
        }
        if (!outputs) {
            outputs = model->calculate_full(context);
            result.full_rebuilds.push_back(id);
        }
        output_cache_->set(id, std::move(*outputs), model->visible());
        result.calculated.push_back(id);
    }
    return result;
}

}  // namespace tav::indicator_engine_v2
