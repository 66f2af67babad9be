#include <gtest/gtest.h>

#include <sstream>

#include "providers/provider_sdk/HistoricalDataPlan.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/provider_sdk/InteractiveAuthentication.hpp"
#include "providers/provider_sdk/ProviderCapabilities.hpp"
#include "providers/provider_sdk/ProviderCredentialSpec.hpp"
#include "providers/provider_sdk/ProviderNormalizers.hpp"
#include "providers/provider_sdk/StubProvider.hpp"

namespace tav::providers {
namespace {

TEST(ProviderVocabulary, NormalisersMatchValuesExactlyAndBuildIdsAndKeys) {
    EXPECT_EQ(normalize_provider_id("  Zerodha Kite Connect \t"), "zerodha_kite_connect");
    EXPECT_EQ(normalize_lookup_key("  Zerodha Kite Connect \t"), "zerodha kite connect");
    EXPECT_EQ(normalize_provider_id(""), "");

    EXPECT_EQ(normalize_market_id("forex"), core::MarketId::FOREX);
    EXPECT_EQ(normalize_market_id("FOREX"), core::MarketId::UNKNOWN);
    EXPECT_EQ(normalize_exchange_id("forex"), core::ExchangeId::FOREX_VIRTUAL);
    EXPECT_EQ(normalize_instrument_type("Equity"), core::InstrumentType::UNKNOWN);
    EXPECT_EQ(normalize_record_type("ohlcv"), storage::UniversalRecordType::OHLCV);
    EXPECT_EQ(normalize_capability("tick_data"), ProviderCapability::TICK_DATA);
    EXPECT_EQ(normalize_capability("TICK_DATA"), std::nullopt);
    EXPECT_EQ(normalize_enum(CredentialFieldTypeValue("password"), CredentialFieldType::TEXT),
              CredentialFieldType::TEXT);

    const ProviderKindValue unknown_text = "plugin";
    EXPECT_EQ(unknown_text.text(), "plugin") << "unrecognised text survives until it is normalised";
    EXPECT_EQ(core::enum_text(ProviderCapability::MARKET_SESSION_FILTERING), "market_session_filtering");
    EXPECT_EQ(core::EnumText<ProviderCapability>::VALUES.size(), 49U);
}

TEST(ProviderVocabulary, CapabilitySetAnswersAnyTextAndComparesMetadata) {
    const ProviderCapabilities ticks{.supported = {ProviderCapability::TICK_DATA}};
    EXPECT_TRUE(ticks.supports("tick_data"));
    EXPECT_TRUE(ticks.supports(ProviderCapability::TICK_DATA));
    EXPECT_FALSE(ticks.supports("TICK_DATA"));
    EXPECT_FALSE(ticks.supports("teleport"));

    const std::vector<ProviderCapabilityValue> added{"ohlc", "teleport"};
    const auto wider = ticks.with_capabilities(added);
    EXPECT_EQ(wider.supported, (std::set{ProviderCapability::TICK_DATA, ProviderCapability::OHLC}));
    EXPECT_EQ(ticks.supported.size(), 1U) << "the set it was called on is unchanged";
    EXPECT_FALSE(wider.supports_all(added));
    EXPECT_TRUE(wider.supports_any(added));

    ProviderCapabilities limited = ticks;
    limited.metadata["request_delay_seconds"] = 1.0;
    EXPECT_NE(limited, ticks);
    EXPECT_EQ(limited.with_capabilities({}).metadata, limited.metadata);
}

TEST(ProviderVocabulary, CredentialSpecListsFieldsAndFindsSecretsByLookupKey) {
    const ProviderCredentialField key{.field_id = "api_key", .display_name = "API key"};
    const ProviderCredentialField secret{.field_id = "api_secret", .display_name = "API secret", .secret = true};
    const ProviderCredentialField token{.field_id = "access_token", .display_name = "Token", .required = false};
    const ProviderCredentialSpec by_flag{.authentication_type = AuthenticationType::API_KEY_SECRET,
                                         .required_fields = {key, secret},
                                         .optional_fields = {token}};
    const ProviderCredentialSpec by_list{.authentication_type = AuthenticationType::API_KEY_SECRET,
                                         .required_fields = {key},
                                         .secret_field_ids = {"API_Secret"}};

    ASSERT_EQ(by_flag.all_fields().size(), 3U);
    EXPECT_EQ(by_flag.all_fields().back().field_id, "access_token");

    struct Case {
        const ProviderCredentialSpec* needs;
        std::string_view field_id;
        bool secret;
    };
    for (const auto& c : {Case{&by_flag, " API_Secret ", true}, Case{&by_list, " api_secret", true},
                          Case{&by_flag, "api_key", false}, Case{&by_list, "unknown", false},
                          Case{&by_flag, "api secret", false}}) {
        EXPECT_EQ(c.needs->is_secret(c.field_id), c.secret) << c.field_id;
    }
}

TEST(ProviderVocabulary, PrintedFormsOfLoginRecordsNeverShowTheSecrets) {
    const InteractiveAuthenticationCallback callback{
        .provider_id = "zerodha",
        .callback_path = "/callback",
        .parameters = {{"request_token", Secret("rq-7f3a9c")}, {"status", Secret("success")}}};
    const AuthenticatedSessionResult session{
        .provider_id = "zerodha",
        .success = true,
        .credential_values = {{"access_token", Secret("tok-5521ab")}, {"api_secret", Secret("sk-0099ee")}},
        .message = "Signed in."};

    std::ostringstream printed;
    printed << callback << '\n' << session << '\n' << session.credential_values.at("api_secret");
    const std::string text = printed.str();
    for (const char* value : {"rq-7f3a9c", "success\"", "tok-5521ab", "sk-0099ee"}) {
        EXPECT_EQ(text.find(value), std::string::npos) << value << " leaked into: " << text;
    }
    EXPECT_NE(text.find("request_token"), std::string::npos) << "the keys may be shown";
    EXPECT_NE(text.find("Signed in."), std::string::npos);

    AuthenticatedSessionResult other = session;
    other.credential_values["access_token"] = Secret("tok-other");
    EXPECT_NE(other, session) << "equality still compares the values";

    Secret moved_from("sk-0099ee");
    const Secret taken = std::move(moved_from);
    EXPECT_EQ(taken.reveal(), "sk-0099ee");
    EXPECT_TRUE(moved_from.empty());  // NOLINT(bugprone-use-after-move): moving out wipes the source
}

TEST(ProviderVocabulary, DiagnosticViewsSelectByExactSeverityValue) {
    const auto item = [](DiagnosticSeverityValue severity) {
        return PlanningDiagnostic{.code = PlanningDiagnosticCode::LARGE_DOWNLOAD, .message = "m", .severity = severity};
    };
    PlanningDiagnostics info_only{.diagnostics = {item(DiagnosticSeverity::INFO), item("info")}};
    EXPECT_TRUE(info_only.valid());
    EXPECT_TRUE(info_only.errors().empty());
    EXPECT_TRUE(info_only.warnings().empty());

    const PlanningDiagnostics mixed{.diagnostics = {item("ERROR"), item("warning"), item("error")}};
    EXPECT_FALSE(mixed.valid()) << "severity \"error\" given as text is an error";
    EXPECT_EQ(mixed.errors().size(), 1U) << "upper case belongs to neither view";
    EXPECT_EQ(mixed.warnings().size(), 1U);

    const ProviderDiagnostics provider{.provider_id = "p",
                                       .diagnostics = {{.code = "slow", .message = "m", .severity = "warning"},
                                                       {.code = "down", .message = "m", .severity = "error"}}};
    EXPECT_EQ(provider.warnings().front().code, "slow");
    EXPECT_EQ(provider.errors().front().code, "down");
}

TEST(ProviderVocabulary, OptionalOperationsAreFoundOnlyWhenOffered) {
    class Downloading final : public fakes::StubProvider, public WindowDownloadOperation {
    public:
        using StubProvider::StubProvider;
        HistoricalDataResult download_historical_data_window(const HistoricalDataPlan& plan,
                                                             const HistoricalDataPlanWindow& /*window*/,
                                                             const ProviderProgressCallback& /*progress*/,
                                                             const ProviderCancellationToken& /*token*/) override {
            return HistoricalDataResult{.request = plan.request, .success = true};
        }
    };
    const Downloading downloading(fakes::make_descriptor("d", "D"));
    const fakes::StubProvider plain(fakes::make_descriptor("p", "P"));
    EXPECT_NE(offered<WindowDownloadOperation>(downloading), nullptr);
    EXPECT_EQ(offered<RequestDownloadOperation>(downloading), nullptr);
    EXPECT_EQ(offered<WindowDownloadOperation>(plain), nullptr);
    EXPECT_EQ(offered<ProviderLifecycle>(plain), nullptr);
}

}  // namespace
}  // namespace tav::providers
