// One browser login end to end against the scripted broker, each way it can
// fail, and the cleaning of login texts.
#include "providers/interactive_authentication/InteractiveAuthenticationRunner.hpp"

#include <gtest/gtest.h>

#include "core/Log.hpp"
#include "providers/interactive_authentication/BrokerLoginFakes.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"

namespace tav::providers {
namespace {

using fakes::FakeBrokerProvider;

struct Stage {
    std::string name;
    core::Json metadata;
};

SecretMap broker_credentials() {
    SecretMap values;
    values.emplace("api_key", Secret("key-abcdef"));
    values.emplace("api_secret", Secret("secret-ghijkl"));
    values.emplace("callback_url", Secret("  http://127.0.0.1:8765/callback  "));
    return values;
}

//! Follows the login page straight to the broker's redirect, as a user's browser would.
class RedirectingBrowser {
public:
    explicit RedirectingBrowser(std::string redirect) : redirect_(std::move(redirect)) {}
    ~RedirectingBrowser() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    BrowserOpener opener() {
        return [this](const std::string& url) {
            opened_ = url;
            thread_ = std::thread([this] {
                const CallbackAddress address = parse_callback_address(redirect_);
                const std::string host = "127.0.0.1:" + std::to_string(address.port);
                const auto query = redirect_.find('?');
                (void)fakes::loopback_get(address.port, address.path + redirect_.substr(query), host);
            });
            return true;
        };
    }
    std::string opened_;

private:
    std::string redirect_;
    std::thread thread_;
};

class RunnerTest : public ::testing::Test {
public:
    InteractiveAuthenticationRunner runner(BrowserOpener opener) {
        return InteractiveAuthenticationRunner(
            [this](const std::string& stage, const core::Json& metadata) { stages.push_back({stage, metadata}); }, {},
            std::move(opener));
    }
    std::vector<std::string> stage_names() const {
        std::vector<std::string> names;
        for (const Stage& stage : stages) {
            names.push_back(stage.name);
        }
        return names;
    }

    FakeBrokerProvider broker;
    std::vector<Stage> stages;
};

TEST_F(RunnerTest, SuccessfulLoginReturnsTheProvidersSessionAndReportsEveryStage) {
    RedirectingBrowser browser(broker.challenge.callback_url + "?request_token=rt-123&status=success");
    core::LogCapture log;
    const AuthenticatedSessionResult result = runner(browser.opener()).run(broker, broker_credentials());

    EXPECT_EQ(result, broker.session);
    EXPECT_EQ(broker.given_callback_url, "http://127.0.0.1:8765/callback");
    EXPECT_EQ(browser.opened_, broker.challenge.authentication_url);
    ASSERT_TRUE(broker.received.has_value());
    EXPECT_EQ(broker.received->parameters.at("request_token").reveal(), "rt-123");
    EXPECT_EQ(broker.cancelled, 0);
    EXPECT_EQ(stage_names(), (std::vector<std::string>{"authentication_requested", "callback_listener_starting",
                                                       "browser_launch_attempted", "waiting_for_callback",
                                                       "callback_received", "token_exchange_started",
                                                       "session_validation_started", "authentication_succeeded",
                                                       "callback_listener_stopped"}));
    EXPECT_EQ(core::dump_json(stages[1].metadata),
              R"({"provider_id": "fake_broker", "callback_path": "/callback", "timeout_seconds": 5.0})");
    EXPECT_EQ(log.count_containing("stage=callback_received provider=fake_broker"), 1U);
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("rt-123"), std::string::npos) << line;
        EXPECT_EQ(line.find("key-abcdef"), std::string::npos) << line;
    }
    const CallbackAddress address = parse_callback_address(broker.challenge.callback_url);
    EXPECT_EQ(fakes::loopback_get(address.port, "/callback", "127.0.0.1"), -1) << "the listener is closed";
}

TEST_F(RunnerTest, FailuresBecomeResultsWithTheirCategoryAndACleanedMessage) {
    struct Case {
        const char* name;
        std::function<void(FakeBrokerProvider&)> script;
        bool browser_succeeds;
        const char* category;
        const char* message;
        bool listener_built;
    };
    const std::vector<Case> cases{
        {"https callback",
         [](FakeBrokerProvider& b) { b.challenge.callback_url = "https://127.0.0.1:8765/callback"; }, true,
         "invalid_callback_configuration",
         "The configured broker callback URL must use HTTP loopback for desktop capture.", false},
        {"malformed port", [](FakeBrokerProvider& b) { b.challenge.callback_url = "http://127.0.0.1:70000/callback"; },
         true, "unexpected_authentication_error", "Port out of range 0-65535", false},
        {"browser refuses", [](FakeBrokerProvider&) {}, false, "browser_launch_failed",
         "The broker login page could not be opened in the default browser.", true},
        {"login page not https",
         [](FakeBrokerProvider& b) { b.challenge.authentication_url = "http://broker.example/login"; }, true,
         "browser_launch_failed", "The broker login page must be an https address.", true},
        {"exchange rejected",
         [](FakeBrokerProvider& b) {
             b.session = AuthenticatedSessionResult{
                 .provider_id = "fake_broker",
                 .success = false,
                 .error_category = "broker_rejected_login",
                 .message = "Rejected secret-ghijkl, Access-Token: at-9, see https://broker.example/x?checksum=1"};
         },
         true, "broker_rejected_login", "Rejected [redacted], Access-Token=[redacted], see https://broker.example/x?[redacted]",
         true},
        {"session rejected", [](FakeBrokerProvider& b) { b.session_valid = false; }, true,
         "session_validation_failed", "The broker session could not be validated.", true},
        {"provider refuses to begin", [](FakeBrokerProvider& b) { b.begin_failure = ""; }, true,
         "unexpected_authentication_error", "Unexpected broker authentication error.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBrokerProvider scripted;
        c.script(scripted);
        stages.clear();
        RedirectingBrowser browser(parse_callback_address(broker.challenge.callback_url).port > 0
                                       ? scripted.challenge.callback_url + "?request_token=rt"
                                       : std::string{});
        BrowserOpener opener = c.browser_succeeds ? browser.opener() : [](const std::string&) { return false; };
        const AuthenticatedSessionResult result = runner(opener).run(scripted, broker_credentials());
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.provider_id, "fake_broker");
        EXPECT_EQ(result.error_category, c.category);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(scripted.cancelled, c.message == std::string("Unexpected broker authentication error.") ? 0 : 1)
            << "a started login is cancelled at the provider";
        ASSERT_FALSE(stages.empty());
        EXPECT_EQ(stages.back().name, c.listener_built ? "callback_listener_stopped" : "authentication_failed");
        if (result.error_category != "broker_rejected_login") {
            EXPECT_TRUE(result.credential_values.empty());
        }
    }
}

TEST_F(RunnerTest, CancellingTheWaitClosesTheListenerAndEndsCancelled) {
    core::CancellationFlag token;
    std::thread canceller([&token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        token.cancel();
    });
    const AuthenticatedSessionResult result =
        runner([](const std::string&) { return true; }).run(broker, broker_credentials(), &token);
    canceller.join();
    EXPECT_EQ(result.error_category, "authentication_cancelled");
    EXPECT_EQ(result.message, "Broker authentication was cancelled.");
    EXPECT_EQ(broker.cancelled, 1);
    EXPECT_EQ(stages.back().name, "callback_listener_stopped");
    const CallbackAddress address = parse_callback_address(broker.challenge.callback_url);
    EXPECT_EQ(fakes::loopback_get(address.port, "/callback", "127.0.0.1:" + std::to_string(address.port)), -1);
}

TEST(SanitizeAuthenticationMessage, RedactsValuesPairsAndQueries) {
    SecretMap values;
    values.emplace("api_secret", Secret("s3cr3t-value"));
    values.emplace("short", Secret("abc"));
    struct Case {
        std::optional<std::string_view> message;
        const char* cleaned;
    };
    const std::vector<Case> cases{
        {std::nullopt, "Unexpected broker authentication error."},
        {"", "Unexpected broker authentication error."},
        {"bad s3cr3t-value here", "bad [redacted] here"},
        {"abc stays abc", "abc stays abc"},
        {"Access-Token: xyz123, then more", "Access-Token=[redacted], then more"},
        {"open https://kite.example/connect?api_key=k&v=3 now", "open https://kite.example/connect?[redacted] now"},
        {"request_token=rt9;password = p", "request_token=[redacted];password=[redacted]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitize_authentication_message(c.message, values), c.cleaned);
    }
}

}  // namespace
}  // namespace tav::providers
