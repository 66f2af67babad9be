// indicator_engine_v2/planned_catalogue.hpp
//
// Where the version-2 package is heading: metadata-only definitions of the
// indicator types it is to cover (no factory, no calculation), and the plan
// for moving each chart calculator onto the version-2 engine.
#pragma once

#include <string>
#include <vector>

#include "indicator_engine_v2/IndicatorDefinition.hpp"

namespace tav::indicator_engine_v2 {

//! The fourteen planned definitions, built anew on each call.
[[nodiscard]] std::vector<IndicatorDefinition> planned_indicator_definitions();

inline constexpr const char* DEFAULT_MIGRATION_ROLLBACK = "Keep legacy indicator active and disable V2 adapter.";

struct LegacyIndicatorMigrationStep {
    std::string legacy_type;
    //! The legacy calculator's module name with the source-file extension.
    std::string legacy_module;
    std::string target_v2_type;
    std::string migration_phase;
    std::vector<std::string> parity_requirements;
    std::string rollback = DEFAULT_MIGRATION_ROLLBACK;
    bool operator==(const LegacyIndicatorMigrationStep&) const = default;
};

//! The twenty steps, in migration order.
extern const std::vector<LegacyIndicatorMigrationStep> LEGACY_INDICATOR_MIGRATION_PLAN;

}  // namespace tav::indicator_engine_v2
