// providers/ui/ManagerRecordsPages.cpp
//
// The Verification, Repair, Execution History, Statistics and Diagnostics
// tabs of the manager window. Each update does nothing before its tab exists.
#include "providers/ui/MarketDataManagerDialog.hpp"

namespace tav::providers::ui {

void MarketDataManagerDialog::update_execution_history() {}

void MarketDataManagerDialog::update_statistics_panel() {}

void MarketDataManagerDialog::update_diagnostics_panel() {}

}  // namespace tav::providers::ui
