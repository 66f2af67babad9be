// What the Zerodha provider declares: its connection fields and its descriptor's limits.

#include <gtest/gtest.h>

#include "providers/indian_market_provider/IndianCandleWindows.hpp"
#include "providers/indian_market_provider/IndianMarketDescriptor.hpp"
#include "providers/provider_sdk/ProviderRegistry.hpp"
#include "providers/zerodha/ZerodhaProviderDescription.hpp"

namespace tav::providers::zerodha {
namespace {

using namespace std::chrono;

TEST(ZerodhaProviderDescription, TheDialogShowsKeyAndMaskedSecretAndTheTokenIsASessionValue) {
    const auto credentials = zerodha_credential_spec();
    std::vector<ProviderCredentialField> visible;
    for (const auto& field : credentials.all_fields()) {
        if (!field.metadata.contains(std::string(UI_HIDDEN_KEY))) {
            visible.push_back(field);
        }
    }
    ASSERT_EQ(visible.size(), 2U);
    EXPECT_EQ(visible[0].display_name, "API Key");
    EXPECT_FALSE(visible[0].secret);
    EXPECT_EQ(visible[1].display_name, "API Secret");
    EXPECT_TRUE(visible[1].secret);
    EXPECT_EQ(visible[1].field_type, CredentialFieldType::SECRET);

    const auto all = credentials.all_fields();
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(all[2].metadata.at(std::string(DEFAULT_VALUE_KEY)), "http://127.0.0.1:8765/callback");
    EXPECT_EQ(all[2].metadata.at(std::string(SETUP_HELP_KEY)), "zerodha_redirect_url");
    EXPECT_EQ(all[3].field_id, "access_token");
    EXPECT_FALSE(all[3].required);
    EXPECT_EQ(all[3].metadata.at(std::string(SESSION_VALUE_KEY)), true);
    EXPECT_TRUE(credentials.is_secret("access_token"));
    EXPECT_TRUE(credentials.is_secret("api_secret"));
    EXPECT_FALSE(credentials.is_secret("api_key"));
    EXPECT_TRUE(credentials.expires);
    EXPECT_EQ(credentials.metadata.at("login_url"), "https://kite.zerodha.com/connect/login");
    EXPECT_EQ(zerodha_credential_spec("https://login.test/connect/login").metadata.at("login_url"),
              "https://login.test/connect/login");
}

TEST(ZerodhaProviderDescription, TheDescriptorIsConcreteAndItsLimitsCutTheWindows) {
    const auto descriptor = zerodha_descriptor();
    EXPECT_EQ(descriptor.provider_id, "zerodha");
    EXPECT_EQ(descriptor.status, ProviderStatus::AVAILABLE);
    EXPECT_EQ(descriptor.metadata.at("abstract_provider"), false);
    EXPECT_EQ(descriptor.metadata.at("adapter_only_extension"), true);
    EXPECT_EQ(descriptor.metadata.at("framework"), "indian_market_provider");
    EXPECT_EQ(descriptor.capabilities.supported.size(), 21U);
    EXPECT_TRUE(descriptor.capabilities.supports(ProviderCapability::TICK_DATA));
    EXPECT_EQ(descriptor.supported_data_types.size(), 2U);

    const auto base = indian::indian_market_descriptor();
    EXPECT_EQ(base.metadata.at("fallback_provider"), true);
    EXPECT_EQ(base.status, ProviderStatus::EXPERIMENTAL);
    EXPECT_EQ(base.supported_markets.size(), 4U);

    const auto start = storage::RecordTimestamp::aware(sys_days{year{2025} / January / 1});
    const auto end = storage::RecordTimestamp::aware(sys_days{year{2025} / January / 1} + days{45});
    const storage::HistoricalDataRequest minutes("zerodha", "RELIANCE", "NSE:RELIANCE", core::MarketId::NSE,
                                                 core::ExchangeId::NSE, "ohlcv", start, end, "minute");
    const auto windows = indian::indian_historical_windows(minutes, descriptor);
    ASSERT_EQ(windows.size(), 2U);
    EXPECT_EQ(windows[0].end_datetime.utc() - windows[0].start_datetime.utc(), seconds{2'303'940});

    ProviderRegistry registry;
    EXPECT_NO_THROW((void)registry.register_descriptor(descriptor));
    EXPECT_NO_THROW((void)registry.register_descriptor(zerodha_descriptor()));
    EXPECT_NO_THROW((void)registry.register_descriptor(base));
}

}  // namespace
}  // namespace tav::providers::zerodha
