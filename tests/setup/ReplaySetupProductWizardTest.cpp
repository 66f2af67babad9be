#include <gtest/gtest.h>

#include "instruments/replay_setup_product_context.hpp"
#include "setup/ReplaySetupContext.hpp"

namespace tav::setup {
namespace {

static_assert(instruments::ReplaySetupFields<ReplaySetupContext>);

// The wizard's own record goes through the product set-up unchanged apart
// from the profile, product and currency fields.
TEST(ReplaySetupProductWizard, WizardContextTakesMarketDefaultsAndProduct) {
    ReplaySetupContext context;
    context.selected_market = "Forex";
    context.selected_symbol = "EURUSD";
    instruments::apply_replay_market_defaults(context, "Forex");
    EXPECT_EQ(context.account_profile_id, "FOREX_STANDARD");
    EXPECT_EQ(context.account_currency, "USD");
    EXPECT_EQ(instruments::validate_replay_setup_product(context), "");

    const auto replay = instruments::ReplayInstrumentContext::legacy_forex("EURUSD");
    const auto enriched = instruments::apply_replay_setup_product(replay, context);
    EXPECT_EQ(enriched.metadata()["trading_product_id"], "FOREX_STANDARD");
    EXPECT_EQ(context.trading_product_id, "FOREX_STANDARD");
    EXPECT_EQ(context.selected_symbol, "EURUSD");
}

}  // namespace
}  // namespace tav::setup
