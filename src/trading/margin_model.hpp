// trading/margin_model.hpp
//
// The margin model in one include: decimals and errors, profiles and their
// resolution, calculators and requirements, allocations, account state and
// admission, and the leverage, margin and stop-out engines.
#pragma once

#include "trading/AccountMarginState.hpp"           // IWYU pragma: export
#include "trading/LeverageEngine.hpp"               // IWYU pragma: export
#include "trading/LeverageRatio.hpp"                // IWYU pragma: export
#include "trading/MarginAdmissionService.hpp"       // IWYU pragma: export
#include "trading/MarginCalculatorRegistry.hpp"     // IWYU pragma: export
#include "trading/MarginEngine.hpp"                 // IWYU pragma: export
#include "trading/MarginErrors.hpp"                 // IWYU pragma: export
#include "trading/MarginProfileResolver.hpp"        // IWYU pragma: export
#include "trading/MarginReconciliationResult.hpp"   // IWYU pragma: export
#include "trading/MarginValidator.hpp"              // IWYU pragma: export
#include "trading/StopOutEngine.hpp"                // IWYU pragma: export
#include "trading/TradeMarginAllocation.hpp"        // IWYU pragma: export
#include "trading/margin_decimal.hpp"               // IWYU pragma: export
