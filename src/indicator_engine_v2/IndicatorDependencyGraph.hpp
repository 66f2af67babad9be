// indicator_engine_v2/IndicatorDependencyGraph.hpp
//
// Orders models so that an indicator comes after the indicators it reads;
// otherwise the given order holds.
#pragma once

#include "indicator_engine_v2/CalculationEngine.hpp"

namespace tav::indicator_engine_v2 {

class IndicatorDependencyGraph {
public:
    //! Depth first over "indicator" dependencies, resolved by qualified type,
    //! then bare type. ValueError "Indicator dependency cycle detected at
    //! {qualified_type}" naming the model met again; KeyError "Missing
    //! indicator dependency: {key}" for an unresolved required one.
    [[nodiscard]] ModelList order(const ModelList& models) const;
};

}  // namespace tav::indicator_engine_v2
