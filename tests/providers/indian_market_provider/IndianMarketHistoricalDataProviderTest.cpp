#include "providers/indian_market_provider/IndianMarketHistoricalDataProvider.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/IsoTime.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"
#include "providers/indian_market_provider/IndianCandleValidation.hpp"
#include "providers/indian_market_provider/IndianCandleWindows.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderRuntime.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/support/KiteFakeServer.hpp"
#include "providers/zerodha/KiteConnectErrors.hpp"
#include "providers/zerodha/KiteConnectProtocol.hpp"
#include "providers/zerodha/ZerodhaProviderRegistration.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers::indian {
namespace {

using namespace std::chrono;
using storage::RecordTimestamp;

//! Kolkata wall-clock time on a January 2024 day (the 2nd is a Tuesday).
RecordTimestamp indian_market_historical_data_provider_test_ist(unsigned day, int hour, int minute = 0) {
    return RecordTimestamp::naive(local_days{year{2024} / January / day} + hours{hour} + minutes{minute});
}

storage::HistoricalDataRequest indian_market_historical_data_provider_request(std::string provider_id, RecordTimestamp start, RecordTimestamp end,
                                       storage::MetadataMap indian_market_historical_data_provider_options = {}) {
    return storage::HistoricalDataRequest(std::move(provider_id), "RELIANCE", "", core::MarketId::NSE,
                                          core::ExchangeId::NSE, "ohlcv", start, end, "1m", std::nullopt,
                                          std::move(indian_market_historical_data_provider_options));
}

core::Json indian_market_historical_data_provider_candle(RecordTimestamp time, double close) {
    return core::Json{{"timestamp", core::format_iso_naive(time.wall_clock()) + "+05:30"},
                      {"open", close}, {"high", close + 1}, {"low", close - 1}, {"close", close}, {"volume", 10}};
}

std::shared_ptr<IndianTradingCalendar> open_calendar() {
    return std::make_shared<IndianTradingCalendar>(std::set<Date>{}, std::nullopt);
}

//! Names symbols as given ("NSE:" before the exchange symbol).
class TestAdapter : public IndianProviderAdapter {
public:
    explicit TestAdapter(std::string id) : id_(std::move(id)) {}
    [[nodiscard]] const std::string& adapter_id() const override { return id_; }
    [[nodiscard]] std::string translate_symbol(std::string_view symbol, core::ExchangeId) override {
        return std::string(symbol);
    }
    [[nodiscard]] std::string provider_symbol(std::string_view symbol, core::ExchangeId) override {
        return "NSE:" + std::string(symbol);
    }

private:
    std::string id_;
};

//! Answers each window with one candle at its start; it keeps no instrument list.
class CountingAdapter final : public TestAdapter {
public:
    CountingAdapter() : TestAdapter("counting") {}
    [[nodiscard]] IndianProviderResponse fetch_historical_data(const IndianProviderRequest& indian_market_historical_data_provider_request) override {
        ++calls;
        IndianProviderResponse response{.request = indian_market_historical_data_provider_request, .warnings = warnings};
        const auto start = indian_wall_clock(indian_market_historical_data_provider_request.start_datetime);
        response.rows.push_back(indian_market_historical_data_provider_candle(RecordTimestamp::naive(start), 100.0 + calls));
        response.metadata = {{"lot_size", 7}};
        return response;
    }
    int calls = 0;
    std::vector<std::string> warnings{};
};

TEST(IndianMarketProvider, ThePublicProviderDescribesAndSearchesButNeverDownloads) {
    const char* root = std::getenv("TAV_SOURCE_DIR");
    instruments::set_default_calendar_resources_folder(std::filesystem::path(root != nullptr ? root : ".") /
                                                       "resources");
    auto& registry = default_indian_provider_registry();
    const auto provider = std::dynamic_pointer_cast<IndianMarketHistoricalDataProvider>(registry.get("indian_market"));
    ASSERT_TRUE(provider);
    EXPECT_EQ(&registry, &default_indian_provider_registry()) << "made once";
    EXPECT_EQ(provider->diagnostics().authentication.state, AuthenticationState::NOT_REQUIRED);
    EXPECT_EQ(provider->descriptor().metadata.at("fallback_provider"), true);

    const auto plan = provider->plan_historical_data(indian_market_historical_data_provider_request("indian_market", indian_market_historical_data_provider_test_ist(2, 9, 15), indian_market_historical_data_provider_test_ist(2, 15, 29)));
    ASSERT_EQ(plan.windows.size(), 1U);
    EXPECT_EQ(plan.metadata.at("exchange"), "nse");
    int events = 0;
    const core::CancellationFlag token;
    EXPECT_EQ(test_support::message_of<core::ValueError>([&] {
                  (void)provider->download_historical_data_window(
                      plan, plan.windows[0], [&](const ProviderProgressEvent&) { ++events; }, token);
              }),
              "Indian provider adapter is required to execute historical data requests.");
    EXPECT_EQ(events, 0) << "fails before any progress";
    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [&] { (void)provider->begin_interactive_authentication({}, "http://127.0.0.1:8765/callback"); }),
              "This provider does not support interactive authentication.");
    EXPECT_FALSE(provider->supports_interactive_authentication());
    EXPECT_EQ(provider->logout(), true);

    struct Case {
        const char* query;
        int limit;
        std::vector<std::string> symbols;
    };
    const std::vector<std::string> table{"RELIANCE", "TCS", "SBIN", "INFY", "NIFTY50", "BANKNIFTY", "SENSEX"};
    for (const Case& c : std::vector<Case>{{"RELIANCE", 50, {"RELIANCE"}},
                                           {"  ", 50, table},
                                           {"", 0, table},
                                           {"", 1, {"RELIANCE"}},
                                           {"reliance", 50, {}},
                                           {"NIFTY", 50, {"NIFTY50", "BANKNIFTY"}},
                                           {"NIFTY BANK", 50, {}}}) {
        SCOPED_TRACE(c.query);
        const auto results = provider->search_symbols({.query = c.query, .limit = c.limit});
        std::vector<std::string> found;
        for (const auto& result : results) {
            found.push_back(result.provider_symbol.canonical_symbol_id);
            EXPECT_DOUBLE_EQ(result.confidence, 0.8);
            EXPECT_FALSE(result.canonical_symbol);
        }
        EXPECT_EQ(found, c.symbols);
    }
}

TEST(IndianMarketProvider, ResolutionIsUnresolvedForAnExchangeTheRegistryLacks) {
    auto exchanges = std::make_shared<IndianExchangeRegistry>(
        std::vector<IndianExchangeDefinition>{default_indian_exchanges().front()});
    IndianMarketHistoricalDataProvider provider({.exchange_registry = exchanges, .trading_calendar = open_calendar()});
    const auto on_nse = provider.resolve_symbol(canonical_indian_symbol("RELIANCE"));
    ASSERT_TRUE(on_nse.resolved);
    EXPECT_EQ(on_nse.provider_symbol->currency, "INR");
    const auto on_bse = provider.resolve_symbol(canonical_indian_symbol("RELIANCE", {.exchange_id = core::ExchangeId::BSE}));
    EXPECT_FALSE(on_bse.resolved);
    EXPECT_EQ(on_bse.errors.size(), 1U);
}

TEST(IndianMarketProvider, WindowsAreCheckpointedResumedAndRestartedOncePerPlan) {
    const auto adapter = std::make_shared<CountingAdapter>();
    IndianMarketHistoricalDataProvider provider({.adapter = adapter, .trading_calendar = open_calendar()});
    const auto plan = provider.plan_historical_data(
        indian_market_historical_data_provider_request("indian_market", indian_market_historical_data_provider_test_ist(1, 9, 15), indian_market_historical_data_provider_test_ist(2, 9, 15), {{"restart_from_beginning", true}}));
    ASSERT_EQ(plan.windows.size(), 1U);
    const core::CancellationFlag token;
    std::vector<std::string> messages;
    const auto first = provider.download_historical_data_window(
        plan, plan.windows[0], [&](const ProviderProgressEvent& event) { messages.push_back(event.message); }, token);
    EXPECT_EQ(messages, (std::vector<std::string>{"Synchronizing Indian broker instruments.",
                                                  "Downloading Indian market historical data.",
                                                  "Processing Indian market dataset."}));
    EXPECT_EQ(adapter->calls, 1);
    EXPECT_EQ(first.metadata.at("checkpoint_resumed"), false);
    EXPECT_EQ(first.dataset->record_count(), 1U);
    EXPECT_EQ(first.dataset->metadata().metadata.at("lot_size"), 7) << "the response's metadata is kept";
    EXPECT_EQ(first.dataset->metadata().metadata.at("calendar_id"), "NSE_EQ");
    EXPECT_EQ(provider.downloaded_sessions(), 2) << "both boundary dates are sessions";

    const auto again = provider.download_historical_data_window(plan, plan.windows[0], {}, token);
    EXPECT_EQ(adapter->calls, 1) << "a resumed window asks the broker nothing, though the plan asked to restart";
    EXPECT_EQ(again.metadata.at("checkpoint_resumed"), true);
    EXPECT_EQ(again.dataset->ohlc_records()[0].close, first.dataset->ohlc_records()[0].close);
    EXPECT_EQ(provider.downloaded_sessions(), 4);

    provider.complete_historical_download(plan);
    (void)provider.download_historical_data_window(plan, plan.windows[0], {}, token);
    EXPECT_EQ(adapter->calls, 2) << "after publication the checkpoints are gone";
    (void)provider.download_historical_data_window(plan, plan.windows[0], {}, token);
    EXPECT_EQ(adapter->calls, 2) << "and the next execution restarts only once";

    core::CancellationFlag cancelled;
    cancelled.cancel();
    EXPECT_EQ(test_support::message_of<ProviderRuntimeCancelled>(
                  [&] { (void)provider.download_historical_data_window(plan, plan.windows[0], {}, cancelled); }),
              "Indian market provider request cancelled.");
}

TEST(IndianMarketProvider, ResponseWarningsAndErrorsReachTheResultAndDiagnostics) {
    const auto adapter = std::make_shared<CountingAdapter>();
    adapter->warnings = {"late bar"};
    IndianMarketHistoricalDataProvider provider({.adapter = adapter, .trading_calendar = open_calendar()});
    const auto plan = provider.plan_historical_data(indian_market_historical_data_provider_request("indian_market", indian_market_historical_data_provider_test_ist(2, 9, 15), indian_market_historical_data_provider_test_ist(2, 9, 20)));
    const auto result = provider.download_historical_data_window(plan, plan.windows[0], {}, core::CancellationFlag());
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"late bar"});
    const auto diagnostics = provider.diagnostics();
    ASSERT_EQ(diagnostics.diagnostics.size(), 1U);
    EXPECT_EQ(diagnostics.diagnostics[0].code, "indian_provider_warning");
    EXPECT_EQ(diagnostics.authentication.state, AuthenticationState::CONFIGURED);
    EXPECT_EQ(diagnostics.metadata.at("adapter"), "counting");
}

//! An adapter with a one-line instrument list whose answers carry a scripted token.
class ListedAdapter final : public TestAdapter, public IndianAdapterInstruments {
public:
    ListedAdapter() : TestAdapter("listed") {}
    [[nodiscard]] IndianProviderResponse fetch_historical_data(const IndianProviderRequest& indian_market_historical_data_provider_request) override {
        IndianProviderResponse response{.request = indian_market_historical_data_provider_request};
        response.rows.push_back(indian_market_historical_data_provider_candle(RecordTimestamp::naive(indian_wall_clock(indian_market_historical_data_provider_request.start_datetime)), 100.0));
        if (!answered_token.empty()) {
            response.metadata["instrument_token"] = answered_token;
        }
        return response;
    }
    std::shared_ptr<const zerodha::InstrumentMasterSnapshot> ensure_instrument_master(bool) override {
        ++ensured;
        return nullptr;
    }
    [[nodiscard]] zerodha::InstrumentMasterStatus instrument_master_status() const override { return {}; }
    [[nodiscard]] std::vector<zerodha::InstrumentMasterRecord> instruments() const override { return {reliance()}; }
    [[nodiscard]] std::vector<zerodha::InstrumentMasterRecord> search_instruments(std::string_view,
                                                                                 std::optional<core::ExchangeId>,
                                                                                 std::string_view, int) const override {
        return {reliance()};
    }
    [[nodiscard]] std::optional<zerodha::InstrumentMasterRecord> instrument_for_symbol(
        std::string_view symbol, core::ExchangeId) const override {
        return symbol == "RELIANCE" ? std::optional(reliance()) : std::nullopt;
    }
    static zerodha::InstrumentMasterRecord reliance() {
        return {.instrument_token = "738561", .trading_symbol = "RELIANCE", .name = "RELIANCE INDUSTRIES",
                .isin = "INE002A01018", .segment = "NSE"};
    }
    std::string answered_token{};
    int ensured = 0;
};

TEST(IndianMarketProvider, TheInstrumentListDecidesIdentitySearchAndResolution) {
    const auto adapter = std::make_shared<ListedAdapter>();
    IndianMarketHistoricalDataProvider provider({.adapter = adapter, .trading_calendar = open_calendar()});
    const auto plan = provider.plan_historical_data(indian_market_historical_data_provider_request("indian_market", indian_market_historical_data_provider_test_ist(2, 9, 15), indian_market_historical_data_provider_test_ist(2, 9, 20)));
    const core::CancellationFlag token;

    adapter->answered_token = "999";
    EXPECT_EQ(test_support::message_of<IndianCandleValidationError>(
                  [&] { (void)provider.download_historical_data_window(plan, plan.windows[0], {}, token); }),
              "Historical response instrument identity does not match Instrument Master resolution.");
    EXPECT_EQ(provider.checkpoint_store().status(plan).completed_windows, 0) << "nothing saved for a failed window";
    adapter->answered_token.clear();
    const auto result = provider.download_historical_data_window(plan, plan.windows[0], {}, token);
    EXPECT_EQ(adapter->ensured, 2);
    EXPECT_EQ(provider.checkpoint_store().status(plan).completed_windows, 1) << "saved under the listed token";
    EXPECT_EQ(result.dataset->metadata().metadata.at("instrument_type"), "equity");

    HistoricalDataPlan tick_plan{.request = storage::HistoricalDataRequest(
                                     "indian_market", "RELIANCE", "", core::MarketId::NSE, core::ExchangeId::NSE, "tick",
                                     indian_market_historical_data_provider_test_ist(2, 9, 15), indian_market_historical_data_provider_test_ist(2, 9, 20), "tick"),
                                 .windows = plan.windows};
    const auto ticks = provider.download_historical_data_window(tick_plan, plan.windows[0], {}, token);
    EXPECT_EQ(ticks.dataset->tick_records().size(), 1U) << "tick rows an adapter returns become ticks";
    EXPECT_EQ(ticks.dataset->validation_metadata().at("accepted"), 1);

    const auto found = provider.search_symbols({.query = "industries"});
    ASSERT_EQ(found.size(), 1U);
    EXPECT_DOUBLE_EQ(found[0].confidence, 1.0);
    EXPECT_EQ(found[0].provider_symbol.provider_specific_id, "738561");
    EXPECT_EQ(found[0].provider_symbol.aliases,
              (std::vector<std::string>{"RELIANCE", "RELIANCE INDUSTRIES", "INE002A01018"}));
    EXPECT_TRUE(found[0].canonical_symbol);
    EXPECT_TRUE(provider.search_symbols({.query = "tata"}).empty()) << "a loaded list is not left for the table";

    const auto listed = provider.resolve_symbol(canonical_indian_symbol("RELIANCE"));
    ASSERT_TRUE(listed.resolved);
    EXPECT_EQ(listed.provider_symbol->metadata.at("instrument_token"), "738561");
    EXPECT_EQ(listed.provider_symbol->display_name, "RELIANCE INDUSTRIES");
    const auto missing = provider.resolve_symbol(canonical_indian_symbol("TCS"));
    EXPECT_FALSE(missing.resolved);
    EXPECT_EQ(missing.errors, std::vector<std::string>{"Instrument Master has no entry for NSE:TCS."});
}

class ZerodhaDownloadTest : public ::testing::Test {
public:
    void SetUp() override { server.start(); }
    std::shared_ptr<zerodha::ZerodhaKiteBrokerAdapter> adapter() {
        return std::make_shared<zerodha::ZerodhaKiteBrokerAdapter>(
            zerodha::ZerodhaKiteAdapterOptions{.api_base_url = server.base_url() + "/",
                                               .instruments_url = server.base_url() + "/instruments",
                                               .transport = zerodha::make_kite_http_transport(server.ca_file())});
    }
    std::shared_ptr<ProviderCredentialResolver> credentials() {
        ProviderCredential credential{.metadata = {.provider_id = "zerodha",
                                                   .authentication_type = AuthenticationType::API_KEY_SECRET}};
        credential.values.emplace("api_key", Secret(testing::KiteFakeServer::API_KEY));
        credential.values.emplace("api_secret", Secret(testing::KiteFakeServer::API_SECRET));
        credential.values.emplace("callback_url", Secret("http://127.0.0.1:8765/callback"));
        credential.values.emplace("access_token", Secret(testing::KiteFakeServer::ACCESS_TOKEN));
        return std::make_shared<ProviderCredentialResolver>(
            std::make_shared<InMemoryProviderCredentialStore>(std::vector<ProviderCredential>{credential}));
    }
    testing::KiteFakeServer server;
};

TEST_F(ZerodhaDownloadTest, RegistrationReplacesAnEqualProviderAndRefusesAForeignOne) {
    ProviderRegistry registry;
    const auto first = zerodha::register_zerodha_provider(registry, adapter(), {.trading_calendar = open_calendar()});
    const auto second = zerodha::register_zerodha_provider(registry, adapter(), {.trading_calendar = open_calendar()});
    EXPECT_EQ(registry.get("zerodha"), second);
    EXPECT_NE(first, second);
    EXPECT_EQ(test_support::message_of<core::ValueError>([&] {
                  (void)register_indian_market_provider(registry, {.provider_id = "zerodha",
                                                                   .trading_calendar = open_calendar()});
              }),
              "Provider already registered: zerodha");
    EXPECT_EQ(registry.get("zerodha"), second) << "a refusal changes nothing";
    EXPECT_THROW((void)second->plan_historical_data(storage::HistoricalDataRequest(
                     "zerodha", "RELIANCE", "", core::MarketId::NSE, core::ExchangeId::NSE, "tick", indian_market_historical_data_provider_test_ist(2, 9, 15),
                     indian_market_historical_data_provider_test_ist(2, 9, 20), "tick")),
                 zerodha::ZerodhaUnsupportedTimeframeError);
}

TEST(IndianMarketProvider, AMissingPackagedCalendarFailsConstruction) {
    const char* root = std::getenv("TAV_SOURCE_DIR");
    const auto resources = std::filesystem::path(root != nullptr ? root : ".") / "resources";
    instruments::set_default_calendar_resources_folder(std::filesystem::temp_directory_path() / "tav-no-calendars");
    EXPECT_ANY_THROW(IndianMarketHistoricalDataProvider provider);
    instruments::set_default_calendar_resources_folder(resources);
    EXPECT_NO_THROW(IndianMarketHistoricalDataProvider provider);
}

TEST_F(ZerodhaDownloadTest, AKiteDownloadRunsThroughTheRuntimeAndResumesFromItsCheckpoint) {
    auto registry = std::make_shared<ProviderRegistry>();
    const auto provider = zerodha::register_zerodha_provider(*registry, adapter(), {.trading_calendar = open_calendar()});
    EXPECT_EQ(registry->get_descriptor("zerodha").display_name, "Zerodha Kite Connect");
    EXPECT_EQ(provider->credential_spec().authentication_type, AuthenticationType::API_KEY_SECRET);
    ProviderRuntime runtime(registry, {.credential_resolver = credentials(), .sleeper = [](double) {}});

    const auto plan = provider->plan_historical_data(indian_market_historical_data_provider_request("zerodha", indian_market_historical_data_provider_test_ist(2, 9, 15), indian_market_historical_data_provider_test_ist(2, 9, 17)));
    ASSERT_EQ(plan.windows.size(), 1U);
    const auto outcome = runtime.execute_plan(plan);
    ASSERT_TRUE(outcome.success()) << (outcome.diagnostics && !outcome.diagnostics->errors.empty()
                                           ? outcome.diagnostics->errors[0]
                                           : "");
    ASSERT_TRUE(outcome.dataset);
    const auto records = outcome.dataset->ohlc_records();
    ASSERT_EQ(records.size(), 3U);
    EXPECT_DOUBLE_EQ(records[0].close, 2505.0);
    const auto& metadata = outcome.dataset->metadata().metadata;
    EXPECT_EQ(metadata.at("instrument_token"), "738561");
    EXPECT_EQ(metadata.at("exchange"), "nse");
    EXPECT_EQ(metadata.at("currency"), "INR");
    EXPECT_EQ(server.targets("GET", "/instruments/historical/738561/minute").size(), 1U);
    EXPECT_EQ(provider->diagnostics().authentication.state, AuthenticationState::CONFIGURED);

    const auto resumed = runtime.execute_plan(plan);
    ASSERT_TRUE(resumed.success());
    EXPECT_EQ(resumed.dataset->record_count(), 3U);
    EXPECT_EQ(server.targets("GET", "/instruments/historical/738561/minute").size(), 1U)
        << "the saved window is reused";
    EXPECT_TRUE(provider->logout().value());
    EXPECT_EQ(provider->lifecycle_state(), ProviderLifecycleState::DISCONNECTED);
}

}  // namespace
}  // namespace tav::providers::indian
