// indicator_engine_v2/IndicatorDependencyGraph.cpp
#include "indicator_engine_v2/IndicatorDependencyGraph.hpp"

#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/Errors.hpp"

namespace tav::indicator_engine_v2 {

ModelList IndicatorDependencyGraph::order(const ModelList& models) const {
    std::map<std::string, IndicatorBaseModel*> by_qualified;
    std::map<std::string, IndicatorBaseModel*> by_type;
    for (IndicatorBaseModel* model : models) {
        by_qualified.emplace(model->qualified_type(), model);
        by_type.emplace(model->indicator_type(), model);
    }
    ModelList ordered;
    ordered.reserve(models.size());
    std::set<std::string> finished;
    std::set<std::string> open;
    std::function<void(IndicatorBaseModel*)> visit = [&](IndicatorBaseModel* model) {
        const std::string& id = model->indicator_id();
        if (finished.contains(id)) return;
        if (open.contains(id)) throw core::ValueError("Indicator dependency cycle detected at " + model->qualified_type());
        open.insert(id);
        for (const auto& dependency : model->definition().dependencies) {
            if (dependency.dependency_type != "indicator") continue;
            IndicatorBaseModel* target = nullptr;
            if (auto found = by_qualified.find(dependency.key); found != by_qualified.end()) {
                target = found->second;
            } else if (auto bare = by_type.find(dependency.key); bare != by_type.end()) {
                target = bare->second;
            }
            if (target == nullptr) {
                if (dependency.required) throw core::KeyError("Missing indicator dependency: " + dependency.key);
                continue;
            }
            visit(target);
        }
        open.erase(id);
        finished.insert(id);
        ordered.push_back(model);
    };
    for (IndicatorBaseModel* model : models) visit(model);
    return ordered;
}

}  // namespace tav::indicator_engine_v2
