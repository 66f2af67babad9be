// indicator_engine_v2/CalculationEngine.hpp
//
// Calculates or skips each model of one request and stores the results in the
// output cache. Only enabled models whose inputs changed are calculated, and
// an incremental update is tried only when the model declares support, a
// previous result is cached and the first changed bar is known.
#pragma once

#include <string>
#include <vector>

#include "indicator_engine_v2/DirtyInputSet.hpp"
#include "indicator_engine_v2/IndicatorBaseModel.hpp"
#include "indicator_engine_v2/IndicatorOutputCache.hpp"
#include "indicator_engine_v2/IndicatorRuntimeContext.hpp"

namespace tav::indicator_engine_v2 {

using ModelList = std::vector<IndicatorBaseModel*>;

struct CalculationRequest {
    SourceRevision source_revision;
    const IndicatorRuntimeContext* context = nullptr;
    DirtyInputSet dirty_inputs;
};

//! Identifiers, each list in calculation order.
struct CalculationResult {
    std::vector<std::string> calculated;
    std::vector<std::string> skipped;
    std::vector<std::string> full_rebuilds;
    std::vector<std::string> incremental_updates;
    bool operator==(const CalculationResult&) const = default;
};

class CalculationEngine {
public:
    explicit CalculationEngine(IndicatorOutputCache& output_cache) : output_cache_(&output_cache) {}

    //! A model's error ends the calculation; what was stored before it stays.
    [[nodiscard]] CalculationResult calculate(const ModelList& models, const CalculationRequest& request);
    [[nodiscard]] IndicatorOutputCache& output_cache() const noexcept { return *output_cache_; }

private:
    IndicatorOutputCache* output_cache_;
};

//! Whether the model reads any of the dirty keys (always, for a full rebuild).
[[nodiscard]] bool is_affected(const IndicatorBaseModel& model, const DirtyInputSet& dirty_inputs);

}  // namespace tav::indicator_engine_v2
