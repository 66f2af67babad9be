// indicator_engine_v2/DirtyPropagationEngine.hpp
//
// Widens a set of changed inputs through indicator-to-indicator dependencies:
// an affected indicator makes its identifier and types dirty in turn.
#pragma once

#include <string>
#include <vector>

#include "indicator_engine_v2/CalculationEngine.hpp"

namespace tav::indicator_engine_v2 {

struct DirtyPropagationResult {
    DirtyInputSet dirty_inputs;
    //! In the order of the models given.
    std::vector<std::string> affected_indicators;
    bool operator==(const DirtyPropagationResult&) const = default;
};

class DirtyPropagationEngine {
public:
    [[nodiscard]] DirtyPropagationResult propagate(const ModelList& models, const DirtyInputSet& dirty_inputs) const;
};

}  // namespace tav::indicator_engine_v2
