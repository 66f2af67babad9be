// providers/provider_sdk/HistoricalDataPlan.cpp
#include "providers/provider_sdk/HistoricalDataPlan.hpp"

#include <algorithm>

namespace tav::providers {

bool PlanningDiagnostics::valid() const noexcept {
    const DiagnosticSeverityValue error = DiagnosticSeverity::ERROR;
    return std::none_of(diagnostics.begin(), diagnostics.end(),
                        [&error](const PlanningDiagnostic& d) { return d.severity == error; });
}

}  // namespace tav::providers
