// setup/ui/wizard_step_pages.hpp
//
// The page factory of the replay setup wizard: the market, symbol and dataset
// steps over the market-data library, the later steps from the factory given.
#pragma once

#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/SymbolBrowserPreferences.hpp"
#include "setup/ui/WizardPages.hpp"

namespace tav::setup_ui {

//! `later_steps` with its market, symbol and dataset pages replaced.
[[nodiscard]] WizardPageFactory replay_setup_page_factory(setup::WizardLibrarySource library,
                                                          WizardPageFactory later_steps,
                                                          SymbolBrowserPreferences preferences = SymbolBrowserPreferences());

}  // namespace tav::setup_ui
