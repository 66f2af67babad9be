// indicator_engine_v2/DirtyPropagationEngine.cpp
#include "indicator_engine_v2/DirtyPropagationEngine.hpp"

namespace tav::indicator_engine_v2 {

DirtyPropagationResult DirtyPropagationEngine::propagate(const ModelList& models,
                                                         const DirtyInputSet& dirty_inputs) const {
    DirtyPropagationResult result;
    if (dirty_inputs.full_rebuild) {
        result.dirty_inputs = dirty_inputs;
        for (const IndicatorBaseModel* model : models) result.affected_indicators.push_back(model->indicator_id());
        return result;
    }
    DirtyInputSet widened{dirty_inputs.keys, dirty_inputs.changed_from, false};
    std::vector<bool> affected(models.size(), false);
    bool added = true;
    while (added) {
        added = false;
        for (std::size_t i = 0; i < models.size(); ++i) {
            if (affected[i] || !is_affected(*models[i], widened)) continue;
            affected[i] = true;
            added = true;
            widened.keys.insert(models[i]->indicator_id());
            widened.keys.insert(models[i]->indicator_type());
            widened.keys.insert(models[i]->qualified_type());
        }
    }
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (affected[i]) result.affected_indicators.push_back(models[i]->indicator_id());
    }
    result.dirty_inputs = std::move(widened);
    return result;
}

}  // namespace tav::indicator_engine_v2
