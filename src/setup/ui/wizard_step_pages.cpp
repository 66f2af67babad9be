// setup/ui/wizard_step_pages.cpp
#include "setup/ui/wizard_step_pages.hpp"

#include "setup/ui/DatasetPage.hpp"
#include "setup/ui/MarketPage.hpp"
#include "setup/ui/SymbolPage.hpp"

namespace tav::setup_ui {

WizardPageFactory replay_setup_page_factory(setup::WizardLibrarySource library, WizardPageFactory later_steps,
                                            SymbolBrowserPreferences preferences) {
    WizardPageFactory factory = std::move(later_steps);
    factory.market = [library](setup::ReplaySetupContext& context) { return new MarketPage(context, library); };
    factory.symbol = [library, preferences](setup::ReplaySetupContext& context) {
        return new SymbolPage(context, library, preferences);
    };
    factory.dataset = [library](setup::ReplaySetupContext& context) { return new DatasetPage(context, library); };
    return factory;
}

}  // namespace tav::setup_ui
