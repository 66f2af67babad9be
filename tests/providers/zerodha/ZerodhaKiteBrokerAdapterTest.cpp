// The Kite Connect adapter: its wire helpers, the login completion's outcomes,
// a whole login against the loopback Kite fake through the login runner, and
// the candle call with its failure kinds.
#include "providers/zerodha/ZerodhaKiteBrokerAdapter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "providers/interactive_authentication/BrokerLoginFakes.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationRunner.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/support/KiteFakeServer.hpp"
#include "providers/zerodha/KiteConnectErrors.hpp"

namespace tav::providers::zerodha {
namespace {

using testing::KiteFakeServer;

core::UtcTime utc(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0) {
    const auto day = std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
    return core::UtcTime{std::chrono::duration_cast<core::Microseconds>(
        (day + std::chrono::hours(hh) + std::chrono::minutes(mm) + std::chrono::seconds(ss)).time_since_epoch())};
}

//! The India wall clock `hh:mm` on that date, as an instant.
core::UtcTime india(int y, unsigned m, unsigned d, int hh, int mm) { return utc(y, m, d, hh, mm) - IST_OFFSET; }

SecretMap kite_credentials(std::string callback_url = "http://127.0.0.1:8765/callback") {
    SecretMap values;
    values.emplace("api_key", Secret(KiteFakeServer::API_KEY));
    values.emplace("api_secret", Secret(KiteFakeServer::API_SECRET));
    values.emplace("callback_url", Secret(std::move(callback_url)));
    return values;
}

TEST(KiteConnectProtocol, IntervalsTimesCandlesAndRetryAfter) {
    for (const auto& [timeframe, interval] : std::vector<std::pair<const char*, const char*>>{
             {" M1 ", "minute"}, {"5m", "5minute"}, {"m15", "15minute"}, {"30minute", "30minute"},
             {"H1", "60minute"}, {"60m", "60minute"}, {"D1", "day"}, {"daily", "day"}}) {
        EXPECT_EQ(zerodha_interval(timeframe), interval) << timeframe;
    }
    try {
        (void)zerodha_interval("3m");
        ADD_FAILURE();
    } catch (const ZerodhaUnsupportedTimeframeError& failure) {
        EXPECT_STREQ(failure.what(), "Unsupported Zerodha timeframe: 3m");
    }

    EXPECT_EQ(kite_datetime(india(2024, 1, 2, 9, 15) + std::chrono::microseconds(999'999)), "2024-01-02 09:15:00");
    EXPECT_EQ(form_encode({{"from", kite_datetime(india(2024, 1, 2, 9, 15))}}), "from=2024-01-02+09%3A15%3A00");

    const auto rows = normalize_zerodha_candles(core::parse_json(
        R"({"status":"success","data":{"candles":[["t1",1,2,0.5,1.5],["t2",1,2,0.5],["t3",1,2,0.5,1.5,10,7]]}})"));
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(core::dump_json(rows[0]),
              R"({"timestamp": "t1", "open": 1, "high": 2, "low": 0.5, "close": 1.5, "volume": 0, "metadata": {}})");
    EXPECT_EQ(rows[1]["metadata"]["open_interest"], 7);
    EXPECT_TRUE(normalize_zerodha_candles(core::parse_json(R"({"data":[]})")).empty());
    try {
        (void)normalize_zerodha_candles(core::parse_json(R"({"status":"error","error_type":"InputException"})"));
        ADD_FAILURE();
    } catch (const core::RuntimeError& failure) {
        EXPECT_STREQ(failure.what(), "InputException");
    }

    const core::UtcTime now = utc(2024, 1, 2, 10, 0);
    const std::vector<std::pair<const char*, std::optional<double>>> retry_after{
        {"7", 7.0},  {"-3", 0.0}, {"", std::nullopt}, {"soon", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"Tue, 02 Jan 2024 10:00:30 GMT", 30.0}, {"Mon, 01 Jan 2024 10:00:00 GMT", 0.0}};
    for (const auto& [value, seconds] : retry_after) {
        EXPECT_EQ(parse_retry_after({{"Retry-After", value}}, now), seconds) << value;
    }
    EXPECT_EQ(parse_retry_after({}, now), std::nullopt);
}

//! A transport that answers the token exchange from a script and counts calls.
struct ScriptedTransport {
    std::function<std::string()> exchange;
    int calls = 0;
    KiteTransport transport() {
        return [this](const std::string&, const http::HttpHeaders&, const std::string&,
                      const std::optional<FormFields>&) {
            ++calls;
            return exchange();
        };
    }
};

TEST(ZerodhaKiteLogin, CompletionOutcomesAndTheSessionsExpiry) {
    ScriptedTransport script{[] { return R"({"status":"success","data":{"access_token":"at","user_id":"U1"}})"; }};
    core::UtcTime now = india(2024, 1, 2, 23, 59);
    ZerodhaKiteBrokerAdapter adapter(ZerodhaKiteAdapterOptions{.transport = script.transport(),
                                                               .clock = [&now] { return now; }});
    const auto callback = [](std::string path, std::vector<std::pair<std::string, std::string>> parameters) {
        InteractiveAuthenticationCallback received{.provider_id = "zerodha", .callback_path = std::move(path)};
        for (auto& [key, value] : parameters) {
            received.parameters.emplace(key, Secret(value));
        }
        return received;
    };
    struct Case {
        const char* name;
        InteractiveAuthenticationCallback callback;
        std::function<std::string()> exchange;
        const char* category;
        const char* message;
    };
    const auto ok = script.exchange;
    const std::vector<Case> cases{
        {"cancelled with a token", callback("/callback", {{"status", "Cancelled"}, {"request_token", "rt"}}), ok,
         "broker_rejected_login", "Zerodha rejected or cancelled the login request."},
        {"error parameter", callback("/callback", {{"error", "x"}, {"request_token", "rt"}}), ok,
         "broker_rejected_login", "Zerodha rejected or cancelled the login request."},
        {"wrong path", callback("/other", {{"request_token", "rt"}}), ok, "invalid_callback",
         "The broker callback did not match the pending authentication request."},
        {"no token", callback("/callback", {{"status", "success"}}), ok, "callback_missing_information",
         "The Zerodha callback did not contain the required login result."},
        {"exchange refused",
         callback("/callback", {{"request_token", "rt"}}),
         [] () -> std::string { throw ZerodhaSessionExpiredError("Zerodha authentication failed or session expired: HTTP 403"); },
         "session_exchange_failed",
         "Zerodha could not create an authenticated session. Check the application credentials and try again."},
        {"exchange not success", callback("/callback", {{"request_token", "rt"}}),
         [] { return std::string(R"({"status":"error"})"); }, "session_exchange_failed",
         "Zerodha could not create an authenticated session."},
        {"no access token", callback("/callback", {{"request_token", "rt"}}),
         [] { return std::string(R"({"status":"success","data":{"access_token":"  "}})"); },
         "session_exchange_failed", "Zerodha did not return a usable access token."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.exchange = c.exchange;
        const AuthenticatedSessionResult result = adapter.complete_interactive_authentication(kite_credentials(), c.callback);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.error_category, c.category);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(result.credential_values.empty());
    }

    script.exchange = ok;
    const auto login = [&] {
        return adapter.complete_interactive_authentication(kite_credentials(),
                                                           callback("/callback", {{"request_token", "rt"}}));
    };
    AuthenticatedSessionResult late = login();
    ASSERT_TRUE(late.success);
    EXPECT_EQ(late.expires_at->utc(), india(2024, 1, 3, 6, 0));
    EXPECT_EQ(late.metadata.at("created_at"), "2024-01-02T23:59:00+05:30");
    EXPECT_EQ(late.metadata.at("login_date"), "2024-01-02");
    EXPECT_EQ(late.metadata.at("user_id"), "U1");
    EXPECT_EQ(secret_keys(late.credential_values), "access_token, api_key, api_secret, callback_url");
    now = india(2024, 1, 3, 0, 1);
    EXPECT_EQ(login().expires_at->utc(), india(2024, 1, 4, 6, 0)) << "almost 30 hours after a login past midnight";
    EXPECT_FALSE(adapter.authenticated()) << "only the session check authenticates";
}

//! The broker provider as the login runner sees it: a descriptor over the adapter.
class KiteLoginProvider final : public fakes::StubProvider,
                                public InteractiveAuthenticationOperations,
                                public SessionValidationOperation {
public:
    explicit KiteLoginProvider(ZerodhaKiteBrokerAdapter& adapter)
        : StubProvider(fakes::make_descriptor("zerodha", "Zerodha Kite Connect")), adapter_(adapter) {}
    InteractiveAuthenticationChallenge begin_interactive_authentication(const SecretMap& values,
                                                                        const std::string& url) override {
        InteractiveAuthenticationChallenge challenge = adapter_.begin_interactive_authentication(values, url);
        // Kite hands "redirect_params" back on the callback, as the browser below does.
        challenge.authentication_url = "https://kite.example/connect/login?v=3&redirect_params=state%3D" +
                                       challenge.correlation_id;
        return challenge;
    }
    AuthenticatedSessionResult complete_interactive_authentication(
        const SecretMap& values, const InteractiveAuthenticationCallback& callback) override {
        return adapter_.complete_interactive_authentication(values, callback);
    }
    using SessionValidationOperation::validate_authenticated_session;
    bool validate_authenticated_session(const SecretMap& values) override {
        return adapter_.validate_authenticated_session(values);
    }

private:
    ZerodhaKiteBrokerAdapter& adapter_;
};

class KiteFakeTest : public ::testing::Test {
public:
    void SetUp() override { server.start(); }
    ZerodhaKiteAdapterOptions options() {
        return ZerodhaKiteAdapterOptions{.api_base_url = server.base_url() + "/",
                                         .instruments_url = server.base_url() + "/instruments",
                                         .transport = make_kite_http_transport(server.ca_file())};
    }
    KiteFakeServer server;
};

TEST_F(KiteFakeTest, BrowserLoginThroughTheRunnerThenCandlesAndLogout) {
    ZerodhaKiteBrokerAdapter adapter(options());
    KiteLoginProvider provider(adapter);
    const int port = fakes::free_loopback_port();
    const std::string callback_url = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    std::thread browser;
    const InteractiveAuthenticationRunner runner({}, {}, [&](const std::string& url) {
        const std::string prefix = "https://kite.example/connect/login?v=3&redirect_params=state%3D";
        EXPECT_EQ(url.substr(0, prefix.size()), prefix);
        const std::string state = url.substr(prefix.size());
        browser = std::thread([port, state] {
            // A request without the login's state (another page's) changes nothing.
            EXPECT_EQ(fakes::loopback_get(port, "/callback?status=success&request_token=foreign",
                                          "127.0.0.1:" + std::to_string(port)),
                      400);
            (void)fakes::loopback_get(port, "/callback?status=success&request_token=rt&state=" + state,
                                      "127.0.0.1:" + std::to_string(port));
        });
        return true;
    });
    const AuthenticatedSessionResult session = runner.run(provider, kite_credentials(callback_url));
    browser.join();
    ASSERT_TRUE(session.success) << session.error_category << ": " << session.message;
    EXPECT_EQ(session.credential_values.at("access_token").reveal(), KiteFakeServer::ACCESS_TOKEN);
    EXPECT_TRUE(adapter.authenticated());
    ASSERT_EQ(server.targets("POST", "/session/token").size(), 1U);
    ASSERT_EQ(server.targets("GET", "/user/profile").size(), 1U);

    const indian::IndianProviderResponse candles = adapter.fetch_historical_data(indian::IndianProviderRequest{
        .provider_id = "zerodha",
        .exchange_id = core::ExchangeId::NSE,
        .exchange_symbol = "reliance",
        .provider_symbol = "NSE:RELIANCE",
        .timeframe = "1m",
        .start_datetime = india(2024, 1, 2, 9, 15),
        .end_datetime = india(2024, 1, 2, 15, 29),
        .metadata = core::Json{{"oi", true}}});
    EXPECT_EQ(server.targets("GET", "/instruments/historical/738561/minute"),
              std::vector<std::string>{"/instruments/historical/738561/minute?from=2024-01-02+09%3A15%3A00&to="
                                       "2024-01-02+15%3A29%3A00&continuous=0&oi=1"});
    ASSERT_EQ(candles.rows.size(), 3U);
    EXPECT_EQ(candles.rows[0]["timestamp"], "2024-01-02T09:15:00+0530");
    EXPECT_EQ(candles.rows[1]["volume"], 0);
    EXPECT_EQ(candles.rows[2]["metadata"]["open_interest"], 15);
    EXPECT_EQ(candles.metadata["instrument_token"], "738561");
    EXPECT_EQ(candles.metadata["corporate_action_source"], "not_provided_by_historical_candle_endpoint");
    EXPECT_EQ(adapter.search_instruments("bajaj auto").at(0).trading_symbol, "BAJAJ-AUTO");
    EXPECT_EQ(adapter.translate_symbol("reliance", core::ExchangeId::BSE), "RELIANCE");
    EXPECT_EQ(adapter.provider_symbol("RELIANCE", core::ExchangeId::BSE), "BSE:RELIANCE");
    EXPECT_EQ(adapter.instrument_by_token(" 4267265 ")->trading_symbol, "BAJAJ-AUTO");

    EXPECT_TRUE(adapter.logout());
    EXPECT_EQ(server.targets("DELETE", "/session/token").size(), 1U);
    EXPECT_FALSE(adapter.authenticated());
    EXPECT_TRUE(adapter.logout()) << "nothing to end";
    EXPECT_EQ(server.targets("DELETE", "/session/token").size(), 1U) << "no request without a session";
    EXPECT_THROW((void)adapter.ensure_instrument_master(), ZerodhaAuthenticationError);
}

// An instrument token from the master goes into the request path: anything
// but digits is refused before the network, never sent.
TEST_F(KiteFakeTest, InstrumentTokensThatAreNotNumbersNeverReachTheRequestPath) {
    server.set_extra_instrument_rows("1/../../user/profile,1,DOTS,DOTS,0,,0,0.05,1,EQ,NSE,NSE\n"
                                     "12%2F3,2,PCT,PCT,0,,0,0.05,1,EQ,NSE,NSE\n"
                                     "12?x=1,3,QUERY,QUERY,0,,0,0.05,1,EQ,NSE,NSE\n"
                                     "-12,4,MINUS,MINUS,0,,0,0.05,1,EQ,NSE,NSE\n");
    ZerodhaKiteBrokerAdapter adapter(options());
    SecretMap session = kite_credentials();
    session.emplace("access_token", Secret(KiteFakeServer::ACCESS_TOKEN));
    adapter.authenticate(session);
    for (const char* symbol : {"DOTS", "PCT", "QUERY", "MINUS"}) {
        SCOPED_TRACE(symbol);
        indian::IndianProviderRequest request{.exchange_id = core::ExchangeId::NSE,
                                              .exchange_symbol = symbol,
                                              .data_type = "ohlcv",
                                              .timeframe = "1m",
                                              .start_datetime = india(2024, 1, 2, 9, 15),
                                              .end_datetime = india(2024, 1, 2, 15, 29)};
        EXPECT_THROW((void)adapter.fetch_historical_data(request), ZerodhaSymbolNotFoundError);
    }
    for (const auto& logged : server.requests()) {
        EXPECT_EQ(logged.path.find("/historical/"), std::string::npos) << logged.path;
    }
}

TEST_F(KiteFakeTest, CandleRequestsFailEarlyAndTransportFailuresKeepTheirKinds) {
    ZerodhaKiteBrokerAdapter adapter(options());
    SecretMap session = kite_credentials();
    session.emplace("access_token", Secret(KiteFakeServer::ACCESS_TOKEN));
    adapter.authenticate(session);
    indian::IndianProviderRequest request{.exchange_symbol = "RELIANCE", .data_type = "tick", .timeframe = "1m"};
    EXPECT_THROW((void)adapter.fetch_historical_data(request), ZerodhaUnsupportedTimeframeError);
    EXPECT_TRUE(server.requests().empty()) << "a tick request fails before the network";
    request.data_type = "ohlcv";
    request.timeframe = "3m";
    EXPECT_THROW((void)adapter.fetch_historical_data(request), ZerodhaUnsupportedTimeframeError);
    EXPECT_EQ(server.targets("GET", "/instruments").size(), 1U) << "after the master is ensured";
    request.timeframe = "1m";
    request.exchange_symbol = "NOSUCH";
    request.provider_symbol = "NSE:NOSUCH";
    EXPECT_THROW((void)adapter.fetch_historical_data(request), ZerodhaSymbolNotFoundError);
    EXPECT_EQ(adapter.search_instruments("", std::nullopt, "", 0).size(), 3U);

    const auto failure_of = [&](int status, std::string retry_after = {}) -> std::exception_ptr {
        server.forced_status = status;
        server.forced_retry_after = std::move(retry_after);
        request.exchange_symbol = "RELIANCE";
        try {
            (void)adapter.fetch_historical_data(request);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    };
    struct Case {
        int status;
        const char* retry_after;
        const char* message;
        std::optional<double> retry_seconds;
        bool authentication_required;
    };
    for (const Case& c : std::vector<Case>{
             {429, "7", "Zerodha API rate limit exceeded.", 7.0, false},
             {429, "whenever", "Zerodha API rate limit exceeded.", std::nullopt, false},
             {403, "", "Zerodha authentication failed or session expired: HTTP 403", std::nullopt, true},
             {503, "", "Zerodha service is temporarily unavailable: HTTP 503", std::nullopt, false},
             {302, "", "Zerodha request failed: HTTP 302", std::nullopt, false},
             {418, "", "Zerodha request failed: HTTP 418", std::nullopt, false},
         }) {
        SCOPED_TRACE(c.status);
        const std::exception_ptr thrown = failure_of(c.status, c.retry_after);
        ASSERT_TRUE(thrown);
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& failure) {
            EXPECT_STREQ(failure.what(), c.message);
            const FailureProperties properties = failure_properties(failure);
            EXPECT_EQ(properties.retry_after_seconds, c.retry_seconds);
            EXPECT_EQ(properties.authentication_required, c.authentication_required);
        }
    }
    server.forced_status = 0;

    // A broken peer is a connection failure, without the address or its query.
    ZerodhaKiteAdapterOptions unreachable = options();
    unreachable.api_base_url = "https://127.0.0.1:1";
    ZerodhaKiteBrokerAdapter offline(unreachable);
    offline.authenticate(session);
    try {
        EXPECT_FALSE(offline.logout()) << "an unconfirmed logout";
        EXPECT_FALSE(offline.authenticated()) << "is still cleared locally";
        offline.authenticate(session);
        EXPECT_FALSE(offline.validate_authenticated_session(session));
        (void)offline.fetch_historical_data(request);
        ADD_FAILURE() << "fetched from a closed port";
    } catch (const core::ConnectionError& failure) {
        EXPECT_EQ(std::string(failure.what()).find(KiteFakeServer::ACCESS_TOKEN), std::string::npos);
    }
}

// A broker whose server cannot be reached, does not answer or only trickles:
// the login and the instrument-master refresh end within the transport's
// time-out with that cause, and the login never blames the credentials.
TEST(ZerodhaKiteServerOutage, TheLoginAndTheInstrumentMasterNameAnUnreachableOrSilentServer) {
    testing::TlsTestServer silent;
    silent.routes().Post("/session/token", [&silent](const httplib::Request&, httplib::Response& res) {
        while (!silent.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        res.status = 503;
    });
    silent.routes().Get("/instruments", [&silent](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/csv", [&silent](std::size_t sent, httplib::DataSink& sink) {
            if (silent.stopping() || sent > 1000) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return sink.write("x", 1);
        });
    });
    silent.start();
    const auto adapter_at = [&](const std::string& base) {
        return std::make_unique<ZerodhaKiteBrokerAdapter>(ZerodhaKiteAdapterOptions{
            .api_base_url = base + "/",
            .instruments_url = base + "/instruments",
            .transport = make_kite_http_transport(silent.ca_file(), std::chrono::seconds(2))});
    };
    struct Case {
        const char* name;
        std::string base;
        const char* cause;
    };
    const Case cases[] = {
        {"nothing listens", "https://127.0.0.1:1", "Zerodha's server could not be reached ("},
        {"no answer", silent.base_url(), "Zerodha's server is not answering (timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto adapter = adapter_at(c.base);
        KiteLoginProvider provider(*adapter);
        const int port = fakes::free_loopback_port();
        std::thread browser;
        const InteractiveAuthenticationRunner runner({}, {}, [&](const std::string& url) {
            const std::string state = url.substr(url.rfind("state%3D") + 8);
            browser = std::thread([port, state] {
                (void)fakes::loopback_get(port, "/callback?status=success&request_token=rt&state=" + state,
                                          "127.0.0.1:" + std::to_string(port));
            });
            return true;
        });
        const auto started = std::chrono::steady_clock::now();
        const AuthenticatedSessionResult session =
            runner.run(provider, kite_credentials("http://127.0.0.1:" + std::to_string(port) + "/callback"));
        browser.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_FALSE(session.success);
        EXPECT_EQ(session.error_category, "session_exchange_failed");
        EXPECT_EQ(session.message.rfind(c.cause, 0), 0U) << session.message;
        EXPECT_NE(session.message.find("internet connection"), std::string::npos) << session.message;
        EXPECT_EQ(session.message.find("credentials"), std::string::npos) << session.message;
    }

    // The instrument master of a server that only trickles.
    const auto adapter = adapter_at(silent.base_url());
    SecretMap values = kite_credentials();
    values.emplace("access_token", Secret(KiteFakeServer::ACCESS_TOKEN));
    adapter->authenticate(values);
    const auto started = std::chrono::steady_clock::now();
    try {
        (void)adapter->ensure_instrument_master(true);
        ADD_FAILURE() << "a trickled instrument master was accepted";
    } catch (const core::TimeoutError& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("Zerodha's server is too slow (timed out", 0), 0U)
            << failure.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(ZerodhaKiteLogin, BeginNeedsKeySecretAndACallback) {
    ZerodhaKiteBrokerAdapter adapter(ZerodhaKiteAdapterOptions{
        .transport = [](const std::string&, const http::HttpHeaders&, const std::string&,
                        const std::optional<FormFields>&) -> std::string { throw core::ConnectionError("offline"); }});
    SecretMap values = kite_credentials();
    values.emplace("authentication_timeout_seconds", Secret("0"));
    const InteractiveAuthenticationChallenge challenge = adapter.begin_interactive_authentication(values, "");
    EXPECT_EQ(challenge.authentication_url, "https://kite.zerodha.com/connect/login?v=3&api_key=kite-key-1234"
                                            "&redirect_params=state%3D" + challenge.correlation_id);
    EXPECT_EQ(challenge.callback_path, "/callback");
    EXPECT_EQ(challenge.timeout_seconds, 180.0);
    EXPECT_EQ(challenge.correlation_id.size(), 32U);
    EXPECT_EQ(challenge.metadata.at("callback_port"), 8765);
    values.erase("api_secret");
    EXPECT_THROW((void)adapter.begin_interactive_authentication(values, ""), ZerodhaAuthenticationError);
    EXPECT_THROW((void)adapter.begin_interactive_authentication(kite_credentials("not a url"), ""),
                 ZerodhaAuthenticationError);
    EXPECT_TRUE(adapter.logout()) << "no session, nothing sent";
    EXPECT_THROW(adapter.authenticate(kite_credentials()), ZerodhaSessionExpiredError);
    EXPECT_FALSE(adapter.authenticated());
}

}  // namespace
}  // namespace tav::providers::zerodha
