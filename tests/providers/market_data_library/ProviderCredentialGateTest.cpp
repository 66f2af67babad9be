// The manager window's credential gate without widgets: a Zerodha-shaped
// broker over a real credential store, with the dialogs, the session check
// and the browser login scripted through the gate's ports.
#include "providers/market_data_library/ProviderCredentialGate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>

#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/provider_sdk/StubProvider.hpp"
#include "providers/zerodha/ZerodhaProviderDescription.hpp"
#include "storage/TempFolder.hpp"

namespace tav::providers {
namespace {

namespace fs = std::filesystem;
using State = ProviderSessionState;

//! The real cipher; saves fail while `*refuse` is set.
class SwitchableProtector final : public CredentialProtector {
public:
    SwitchableProtector(const fs::path& key_file, const bool* refuse) : inner_(key_file, "gate-test"), refuse_(refuse) {}
    ProtectedBytes protect(std::string_view payload) override {
        if (*refuse_) throw SecureStorageUnavailableError("sealing refused");
        return inner_.protect(payload);
    }
    std::string unprotect(const ProtectedBytes& sealed) override { return inner_.unprotect(sealed); }

private:
    SodiumCredentialProtector inner_;
    const bool* refuse_;
};

//! Zerodha's descriptor and credential fields; the login itself is the ports' business.
class FakeZerodha final : public fakes::StubProvider, public InteractiveAuthenticationOperations {
public:
    FakeZerodha() : StubProvider(zerodha::zerodha_descriptor()) {}
    [[nodiscard]] const ProviderCredentialSpec& credential_spec() const override { return needs; }
    InteractiveAuthenticationChallenge begin_interactive_authentication(const SecretMap&, const std::string&) override {
        throw std::logic_error("the gate never logs in itself");
    }
    AuthenticatedSessionResult complete_interactive_authentication(const SecretMap&,
                                                                   const InteractiveAuthenticationCallback&) override {
        throw std::logic_error("the gate never logs in itself");
    }
    ProviderCredentialSpec needs = zerodha::zerodha_credential_spec();
};

//! An API-key provider without a browser login.
class FakeKeyProvider final : public fakes::StubProvider {
public:
    FakeKeyProvider() : StubProvider(fakes::make_descriptor("keyed", "Keyed Data")) {}
    [[nodiscard]] const ProviderCredentialSpec& credential_spec() const override { return needs; }
    ProviderCredentialSpec needs{.authentication_type = AuthenticationType::API_KEY,
                                .required_fields = {ProviderCredentialField{.field_id = "api_key",
                                                                            .display_name = "API Key"}}};
};

struct Box {
    std::string kind, title, text;
    bool operator==(const Box&) const = default;
};

class ScriptedPorts final : public ProviderGatePorts {
public:
    void information(const std::string& title, const std::string& text) override { boxes.push_back({"information", title, text}); }
    void warning(const std::string& title, const std::string& text) override { boxes.push_back({"warning", title, text}); }
    void refresh_provider_table() override { ++table_refreshes; }
    std::optional<CollectedCredentials> collect_credentials(const ProviderDescriptor&,
                                                            const ProviderCredentialSpec&) override {
        calls.push_back("collect");
        if (on_collect) on_collect();
        auto next = std::move(collected.front());
        collected.pop_front();
        return next;
    }
    std::optional<AuthenticatedSessionResult> run_interactive_login(const std::shared_ptr<HistoricalDataProvider>&,
                                                                    const SecretMap& values) override {
        calls.push_back("login");
        login_values = values;
        if (on_login) on_login();
        auto next = std::move(logins.front());
        logins.pop_front();
        return next;
    }
    bool validate_session(const std::shared_ptr<HistoricalDataProvider>&, const SecretMap&) override {
        calls.push_back("validate");
        return session_valid;
    }
    [[nodiscard]] bool still_open() const override { return open; }

    std::vector<Box> boxes;
    std::vector<std::string> calls;
    std::deque<std::optional<CollectedCredentials>> collected;
    std::deque<std::optional<AuthenticatedSessionResult>> logins;
    std::function<void()> on_collect, on_login;
    SecretMap login_values;
    bool session_valid = true;
    bool open = true;
    int table_refreshes = 0;
};

SecretMap typed_keys(std::string api_key = "  key-abcdef ") {
    SecretMap values;
    values.emplace("api_key", Secret(std::move(api_key)));
    values.emplace("api_secret", Secret("secret-ghijkl"));
    values.emplace("callback_url", Secret(std::string(zerodha::ZERODHA_REDIRECT_URL)));
    return values;
}

AuthenticatedSessionResult logged_in() {
    AuthenticatedSessionResult result{.provider_id = "zerodha", .success = true, .message = "Broker session created."};
    result.credential_values.emplace("access_token", Secret("at-session-1"));
    result.expires_at = storage::RecordTimestamp::aware(std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now() + std::chrono::hours(8)));
    result.metadata = {{"user_id", "AB1234"}};
    return result;
}

AuthenticatedSessionResult failed(std::string category, std::string message) {
    return AuthenticatedSessionResult{
        .provider_id = "zerodha", .success = false, .error_category = std::move(category), .message = std::move(message)};
}

class GateTest : public ::testing::Test {
protected:
    GateTest() {
        store = std::make_shared<ProviderCredentialLifecycleStore>(
            folder.path() / "provider_credentials.dpapi",
            std::make_unique<SwitchableProtector>(folder.path() / "key", &refuse_saves));
        (void)registry.register_provider(broker);
        (void)registry.register_provider(keyed);
        (void)registry.register_provider(std::make_shared<fakes::StubProvider>(fakes::make_descriptor("open", "Open Data")));
    }

    bool ensure(const std::string& id, bool show_success = false) {
        ProviderCredentialGate gate(registry, store, ports, running);
        return gate.ensure(registry.get_descriptor(id), show_success, GATE_ENTRY_PROVIDER_MANAGER);
    }

    //! A remembered key, secret and callback with an access token that expires at `expires_in` from now.
    void store_session(std::chrono::hours expires_in) {
        ProviderCredential credential;
        credential.metadata = {.provider_id = "zerodha", .credential_ref = "default",
                               .authentication_type = AuthenticationType::API_KEY_SECRET};
        credential.metadata.expires_at = storage::RecordTimestamp::aware(std::chrono::time_point_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now() + expires_in));
        credential.values = typed_keys();
        credential.values.emplace("access_token", Secret("at-old"));
        store->store_authenticated(credential, {"api_key", "api_secret", "callback_url"}, true);
    }

    storage::testing::TempFolder folder;
    bool refuse_saves = false;
    std::shared_ptr<ProviderCredentialLifecycleStore> store;
    ProviderRegistry registry;
    std::shared_ptr<FakeZerodha> broker = std::make_shared<FakeZerodha>();
    std::shared_ptr<FakeKeyProvider> keyed = std::make_shared<FakeKeyProvider>();
    std::shared_ptr<ScriptedPorts> ports = std::make_shared<ScriptedPorts>();
    std::shared_ptr<RunningGates> running = std::make_shared<RunningGates>();
};

TEST_F(GateTest, PublicProviderPassesAtOnceAndLeavesTheStoreAlone) {
    EXPECT_TRUE(ensure("open", true));
    EXPECT_TRUE(ports->calls.empty());
    EXPECT_EQ(ports->boxes, (std::vector<Box>{{"information", "Broker Connection", "Open Data does not require credentials."}}));
    EXPECT_EQ(store->state("open"), State::UNAUTHENTICATED);
}

TEST_F(GateTest, FirstConnectCollectsTheKeysThenLogsInAndStoresTheSession) {
    ports->collected.push_back(CollectedCredentials{typed_keys(), true});
    ports->logins.push_back(logged_in());

    EXPECT_TRUE(ensure("zerodha", true));

    EXPECT_EQ(ports->calls, (std::vector<std::string>{"collect", "login"}));
    EXPECT_EQ(ports->login_values.at("callback_url").reveal(), zerodha::ZERODHA_REDIRECT_URL)
        << "the hidden callback default reaches the login";
    EXPECT_EQ(ports->boxes,
              (std::vector<Box>{{"information", "Broker Connection", "Zerodha Kite Connect is connected."}}));
    EXPECT_EQ(store->state("zerodha"), State::AUTHENTICATED);
    const auto stored = store->get("zerodha");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->values.at("access_token").reveal(), "at-session-1");
    EXPECT_EQ(stored->metadata.metadata.at("source"), "historical_data_manager_interactive_authentication");
    EXPECT_EQ(stored->metadata.metadata.at("user_id"), "AB1234");
    EXPECT_TRUE(stored->metadata.expires_at.has_value());
    EXPECT_TRUE(store->remembers("zerodha"));
}

struct StoredSessionCase {
    const char* name;
    std::chrono::hours expires_in;
    bool broker_accepts;
    std::optional<AuthenticatedSessionResult> login;
    std::vector<std::string> calls;
    bool usable;
    State state;
    std::vector<Box> boxes;
};

TEST_F(GateTest, StoredSessionIsReusedRenewedOrLeftAsTheLoginEnds) {
    const std::vector<StoredSessionCase> cases{
        {"accepted session", std::chrono::hours(4), true, std::nullopt, {"validate"}, true, State::AUTHENTICATED, {}},
        {"expired session: no check, browser login at once, cancelled",
         std::chrono::hours(-1), true, std::nullopt, {"login"}, false, State::CREDENTIALS_AVAILABLE, {}},
        {"expired session, cancelled login result",
         std::chrono::hours(-1), true, failed("authentication_cancelled", "Broker login was cancelled."), {"login"},
         false, State::CREDENTIALS_AVAILABLE, {}},
        {"rejected session renewed by the browser login",
         std::chrono::hours(4), false, logged_in(), {"validate", "login"}, true, State::AUTHENTICATED, {}},
        {"failed login shows its own message, cleaned",
         std::chrono::hours(-1), true, failed("token_exchange_failed", "Broker refused api_secret=secret-ghijkl"),
         {"login"}, false, State::AUTHENTICATION_FAILED,
         {{"warning", "Provider Authentication Failed", "Broker refused api_secret=[redacted]"}}},
    };
    for (const StoredSessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        store->forget("zerodha");
        store_session(c.expires_in);
        ports = std::make_shared<ScriptedPorts>();
        ports->session_valid = c.broker_accepts;
        ports->logins.push_back(c.login);

        EXPECT_EQ(ensure("zerodha"), c.usable);
        EXPECT_EQ(ports->calls, c.calls);
        EXPECT_EQ(store->state("zerodha"), c.state);
        EXPECT_EQ(ports->boxes, c.boxes);
        const auto kept = store->get("zerodha");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->values.at("api_key").reveal(), "  key-abcdef ") << "long-lived values stay";
        if (c.calls.back() == "login") {
            EXPECT_FALSE(ports->login_values.contains("access_token")) << "the lapsed token is dropped first";
        }
    }
}

TEST_F(GateTest, CollectionThatIsCancelledOrIncompleteStopsTheGate) {
    ports->collected.push_back(std::nullopt);
    EXPECT_FALSE(ensure("zerodha"));
    EXPECT_TRUE(ports->boxes.empty());

    ports->collected.push_back(CollectedCredentials{typed_keys("   "), false});
    EXPECT_FALSE(ensure("zerodha"));
    EXPECT_EQ(ports->boxes,
              (std::vector<Box>{{"warning", "Provider Authentication Failed", "Enter required credential fields: API Key."}}));
    EXPECT_EQ(ports->calls, (std::vector<std::string>{"collect", "collect"}));
    EXPECT_FALSE(store->get("zerodha"));
}

TEST_F(GateTest, UnwritableProtectedStorageKeepsTheSessionUsableForThisRun) {
    refuse_saves = true;
    ports->collected.push_back(CollectedCredentials{typed_keys(), true});
    ports->logins.push_back(logged_in());

    EXPECT_TRUE(ensure("zerodha"));

    EXPECT_EQ(ports->boxes, (std::vector<Box>{{"warning", "Credential Storage",
                                               "The broker session is active, but API credentials could not be "
                                               "saved securely."}}));
    EXPECT_EQ(store->state("zerodha"), State::AUTHENTICATED);
    ASSERT_TRUE(store->get("zerodha"));
    EXPECT_EQ(store->get("zerodha")->values.at("access_token").reveal(), "at-session-1");
}

TEST_F(GateTest, ProviderWithoutBrowserLoginStoresTypedKeysAndRefusesUnusableOnes) {
    SecretMap key;
    key.emplace("api_key", Secret("k-12345"));
    ports->collected.push_back(CollectedCredentials{key, false});
    EXPECT_TRUE(ensure("keyed", true));
    EXPECT_EQ(ports->boxes.back(),
              (Box{"information", "Broker Connection", "Keyed Data credentials are configured for this session."}));

    EXPECT_TRUE(ensure("keyed", true)) << "configured credentials are reused without a dialog";
    EXPECT_EQ(ports->calls, (std::vector<std::string>{"collect"}));
    EXPECT_EQ(ports->boxes.back().text, "Keyed Data credentials are already configured for this session.");
}

TEST_F(GateTest, GateRunningForAProviderIsNotEnteredAgain) {
    ports->collected.push_back(CollectedCredentials{typed_keys(), false});
    ports->logins.push_back(logged_in());
    bool nested = true;
    ports->on_login = [&] { nested = ensure("zerodha"); };

    EXPECT_TRUE(ensure("zerodha"));
    EXPECT_FALSE(nested);
    EXPECT_EQ(ports->calls, (std::vector<std::string>{"collect", "login"})) << "the nested call opened nothing";
    EXPECT_TRUE(running->empty());
}

TEST_F(GateTest, WindowClosedDuringADialogEndsTheGateWithoutTouchingTheStore) {
    ports->collected.push_back(CollectedCredentials{typed_keys(), false});
    ports->on_collect = [&] { ports->open = false; };
    EXPECT_FALSE(ensure("zerodha"));
    EXPECT_EQ(ports->calls, (std::vector<std::string>{"collect"}));
    EXPECT_EQ(store->state("zerodha"), State::UNAUTHENTICATED);
}

TEST_F(GateTest, UnregisteredProviderIsReportedAsUnavailable) {
    const ProviderDescriptor ghost = fakes::make_descriptor("ghost", "Ghost");
    ProviderCredentialGate gate(registry, store, ports, running);
    EXPECT_FALSE(gate.ensure(ghost));
    ASSERT_EQ(ports->boxes.size(), 1U);
    EXPECT_EQ(ports->boxes[0].title, "Broker Connection");
    EXPECT_EQ(ports->boxes[0].text.rfind("Provider implementation is unavailable.\n\n", 0), 0U);
}

TEST(CredentialFieldRolesTest, OnlyTheAccessTokenIsASessionValue) {
    const CredentialFieldRoles roles = credential_field_roles(zerodha::zerodha_credential_spec());
    EXPECT_EQ(roles.session_field_ids, (std::vector<std::string>{"access_token"}));
    EXPECT_EQ(roles.long_lived_field_ids, (std::vector<std::string>{"api_key", "api_secret", "callback_url"}));
}

}  // namespace
}  // namespace tav::providers
