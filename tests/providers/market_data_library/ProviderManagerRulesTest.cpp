// The Provider Manager tab's texts and button rules, without widgets.
#include "providers/market_data_library/ProviderManagerRules.hpp"

#include <gtest/gtest.h>

#include "providers/provider_sdk/StubProvider.hpp"

namespace tav::providers {
namespace {

using ProviderManagerRulesState = ProviderSessionState;

TEST(ProviderManagerRulesTest, HealthFollowsTheStoreStateExceptForPublicProviders) {
    const std::vector<std::pair<ProviderManagerRulesState, std::string>> cases{
        {ProviderManagerRulesState::UNAUTHENTICATED, "Not Configured"},          {ProviderManagerRulesState::CREDENTIALS_AVAILABLE, "Credentials Saved"},
        {ProviderManagerRulesState::AUTHENTICATING, "Authentication Required"},  {ProviderManagerRulesState::AUTHENTICATED, "Authenticated"},
        {ProviderManagerRulesState::SESSION_EXPIRED, "Session Expired"},         {ProviderManagerRulesState::SESSION_INVALID, "Authentication Required"},
        {ProviderManagerRulesState::AUTHENTICATION_FAILED, "Authentication Required"}, {ProviderManagerRulesState::LOGGED_OUT, "Disconnected"},
    };
    for (const auto& [state, text] : cases) {
        EXPECT_EQ(provider_authentication_status(AuthenticationType::API_KEY_SECRET, state), text);
        EXPECT_EQ(provider_authentication_status(AuthenticationType::PUBLIC, state), "Not Required");
    }
}

TEST(ProviderManagerRulesTest, InstrumentMasterColumn) {
    struct Case {
        storage::MetadataMap status;
        bool refreshing;
        std::string text;
    };
    const std::vector<Case> cases{
        {{}, false, "Not Applicable"},
        {{{"state", "fresh"}}, true, "Refreshing..."},
        {{{"state", "fresh"}, {"record_count", 98765}, {"last_updated", "2024-03-04T05:06:07+00:00"}}, false,
         "Fresh | 98,765 records | 2024-03-04 05:06"},
        {{{"state", "stale"}, {"record_count", 1000}, {"last_updated", nullptr}}, false,
         "Stale - Refresh Available | 1,000 records | Never"},
        {{{"record_count", 5}}, false, "Missing - Refresh Available | 5 records | Never"},
        {{{"state", "refresh_failed"}, {"using_cached_data", true}}, false,
         "Refresh Failed - Using Cached Data | 0 records | Never"},
        {{{"state", "refresh_failed"}, {"using_cached_data", false}}, false, "Refresh Failed | 0 records | Never"},
        {{{"state", "version_mismatch"}}, false, "Version Mismatch - Refresh Available | 0 records | Never"},
        {{{"state", "partially_loaded"}}, false, "Partially Loaded | 0 records | Never"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(instrument_master_display(c.status, c.refreshing, "UTC"), c.text);
    }
    EXPECT_EQ(instrument_master_display({{"state", "fresh"}, {"last_updated", "2024-03-04T05:06:07Z"}}, false,
                                        "Asia/Kolkata"),
              "Fresh | 0 records | 2024-03-04 10:36")
        << "shown in the given zone";
}

TEST(ProviderManagerRulesTest, TableRowTexts) {
    ProviderDescriptor descriptor = fakes::make_descriptor("broker", "Broker Feed", "2.1");
    descriptor.status = ProviderStatus::EXPERIMENTAL;
    descriptor.authentication_type = AuthenticationType::API_KEY_SECRET;
    for (const auto capability :
         {ProviderCapability::REST, ProviderCapability::JSON, ProviderCapability::INTERACTIVE_AUTHENTICATION,
          ProviderCapability::INSTRUMENT_METADATA, ProviderCapability::CREDENTIAL_EXPIRY,
          ProviderCapability::REPLAY_ALLOWED, ProviderCapability::LOCAL_STORAGE_ALLOWED}) {
        descriptor.capabilities.supported.insert(capability);
    }
    descriptor.supported_markets = {core::MarketId::NSE, core::MarketId::NSE, core::MarketId::FOREX};
    descriptor.metadata = {{"reuse", "shared session"}};

    const ProviderTableRow row = provider_table_row(descriptor, ProviderManagerRulesState::SESSION_EXPIRED, {}, false, "UTC");
    EXPECT_EQ(row[0], "Broker Feed");
    EXPECT_EQ(row[1], "Experimental");
    EXPECT_EQ(row[2], "credential expiry, instrument metadata, interactive authentication, json, local storage "
                      "allowed, replay allowed...");
    EXPECT_EQ(row[3], "Indian Stocks, Forex");
    EXPECT_EQ(row[4], "Api Key Secret");
    EXPECT_EQ(row[5], "Session Expired");
    EXPECT_EQ(row[6], "Not Applicable");
    EXPECT_EQ(row[7], "2.1");
    EXPECT_EQ(row[8], "No diagnostics reported") << "the code path it reuses means nothing to a user";

    descriptor.supported_markets.clear();
    descriptor.metadata = {{"backend", "kite"}, {"reuse", "ignored"}};
    const ProviderTableRow bare = provider_table_row(descriptor, ProviderManagerRulesState::AUTHENTICATED, {}, false, "UTC");
    EXPECT_EQ(bare[3], "Unknown");
    EXPECT_EQ(bare[8], "kite");
    descriptor.metadata.clear();
    EXPECT_EQ(provider_table_row(descriptor, ProviderManagerRulesState::AUTHENTICATED, {}, false, "UTC")[8], "No diagnostics reported");
    descriptor.capabilities.metadata = {{"backend", "BI5"}};
    EXPECT_EQ(provider_table_row(descriptor, ProviderManagerRulesState::AUTHENTICATED, {}, false, "UTC")[8], "BI5");
}

TEST(ProviderManagerRulesTest, ButtonsFollowTheSelectedProvider) {
    ProviderDescriptor open = fakes::make_descriptor("yahoo", "Yahoo");
    open.authentication_type = AuthenticationType::PUBLIC;
    open.metadata = {{"maturity", "Experimental"}, {"notice", "Unofficial source."}};
    ProviderDescriptor broker = fakes::make_descriptor("zerodha", "Zerodha");
    broker.authentication_type = AuthenticationType::API_KEY_SECRET;
    broker.metadata = {{"notice", "Shown only for experimental sources."}};

    EXPECT_EQ(provider_action_rules(nullptr, true, false), ProviderActionRules{});
    EXPECT_EQ(provider_action_rules(&open, false, false),
              (ProviderActionRules{false, false, false, "Unofficial source.", true}));
    EXPECT_EQ(provider_action_rules(&broker, true, false),
              (ProviderActionRules{true, true, true, "Shown only for experimental sources.", false}));
    EXPECT_EQ(provider_action_rules(&broker, true, true).refresh_master_enabled, false);
}

TEST(ProviderManagerRulesTest, RefreshOutcomeMessages) {
    using Kind = InstrumentMasterRefreshMessage::Kind;
    EXPECT_EQ(instrument_master_refresh_message(std::nullopt, "Kite answered 403."),
              (InstrumentMasterRefreshMessage{Kind::WARNING, "Instrument Master Refresh Failed", "Kite answered 403.",
                                              false}));
    const core::Json cached{{"records", {"EURUSD", "GBPUSD"}}, {"metadata", {{"refresh_succeeded", false}}}};
    const auto fallback = instrument_master_refresh_message(cached, "");
    EXPECT_EQ(fallback.title, "Instrument Master Refresh");
    EXPECT_EQ(fallback.text,
              "Dukascopy instrument list could not be refreshed. Tavrello is using the last available provider catalog.");
    EXPECT_TRUE(fallback.refresh_library);
    EXPECT_EQ(instrument_master_refresh_message(core::Json{{"record_count", 123456}}, "").text,
              "Instrument Master refreshed successfully.\n\n123,456 records available.");
    EXPECT_EQ(instrument_master_refresh_message(core::Json{{"records", {1, 2, 3}}}, "").text,
              "Instrument Master refreshed successfully.\n\n3 records available.");
}

}  // namespace
}  // namespace tav::providers
