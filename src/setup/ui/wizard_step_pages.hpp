// setup/ui/wizard_step_pages.hpp
//
// The page factory of the replay setup wizard: its seven step pages over the
// market-data library and the challenge manager's port.
#pragma once

#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/SetupWindowServices.hpp"
#include "setup/ui/SymbolBrowserPreferences.hpp"
#include "setup/ui/WizardPages.hpp"

namespace tav::setup_ui {

//! Every page of the wizard. `challenges` must outlive every page made.
[[nodiscard]] WizardPageFactory replay_setup_page_factory(setup::WizardLibrarySource library,
                                                          SetupWindowServices& challenges,
                                                          SymbolBrowserPreferences preferences = SymbolBrowserPreferences());

}  // namespace tav::setup_ui
