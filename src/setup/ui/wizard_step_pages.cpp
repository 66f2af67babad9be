// setup/ui/wizard_step_pages.cpp
#include "setup/ui/wizard_step_pages.hpp"

#include "setup/ui/AccountTradingEnvironmentPage.hpp"
#include "setup/ui/DatasetPage.hpp"
#include "setup/ui/MarketPage.hpp"
#include "setup/ui/ReplaySettingsPage.hpp"
#include "setup/ui/ReplaySetupSummaryPage.hpp"
#include "setup/ui/SymbolPage.hpp"
#include "setup/ui/TradingModePage.hpp"

namespace tav::setup_ui {

WizardPageFactory replay_setup_page_factory(setup::WizardLibrarySource library, SetupWindowServices& challenges,
                                            SymbolBrowserPreferences preferences) {
    WizardPageFactory factory;
    factory.market = [library](setup::ReplaySetupContext& context) { return new MarketPage(context, library); };
    factory.symbol = [library, preferences](setup::ReplaySetupContext& context) {
        return new SymbolPage(context, library, preferences);
    };
    factory.dataset = [library](setup::ReplaySetupContext& context) { return new DatasetPage(context, library); };
    factory.replay_settings = [library](setup::ReplaySetupContext& context) {
        return new ReplaySettingsPage(context, library);
    };
    factory.trading_mode = [library, &challenges](setup::ReplaySetupContext& context) {
        return new TradingModePage(context, library, challenges);
    };
    factory.account = [library](setup::ReplaySetupContext& context, AccountStepHost& host) {
        return new AccountTradingEnvironmentPage(context, host, library);
    };
    factory.summary = [library, &challenges](setup::ReplaySetupContext& context) {
        return new ReplaySetupSummaryPage(context, library, challenges);
    };
    return factory;
}

}  // namespace tav::setup_ui
