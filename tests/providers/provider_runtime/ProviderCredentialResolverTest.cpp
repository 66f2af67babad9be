#include <gtest/gtest.h>

#include <sstream>

#include "providers/provider_runtime/ProviderCredential.hpp"

namespace tav::providers {
namespace {

using storage::RecordTimestamp;

const RecordTimestamp NOW = RecordTimestamp::aware(core::from_epoch_us(1'700'000'000'000'000));

ProviderCredential credential(std::string ref, SecretMap values, std::optional<RecordTimestamp> expires = {}) {
    return ProviderCredential{.metadata = {.provider_id = "Kite", .credential_ref = std::move(ref), .expires_at = expires},
                              .values = std::move(values)};
}

ProviderCredentialSpec key_and_secret(AuthenticationTypeValue type = AuthenticationType::API_KEY_SECRET) {
    return ProviderCredentialSpec{
        .authentication_type = std::move(type),
        .required_fields = {{.field_id = "api_key", .display_name = "Key"},
                            {.field_id = "api_secret", .display_name = "Secret", .secret = true},
                            {.field_id = "pin", .display_name = "PIN", .required = false}},
        .optional_fields = {{.field_id = "access_token", .display_name = "Token"}}};
}

TEST(ProviderCredentialResolver, StoreFallsBackToTheDefaultReferenceOnly) {
    InMemoryProviderCredentialStore store({credential("", {{"api_key", Secret("k")}}),
                                           credential("paper", {{"api_key", Secret("p")}})});
    EXPECT_EQ(store.get(" kite ", "live")->values.at("api_key").reveal(), "k") << "default serves other references";
    EXPECT_EQ(store.get("KITE", "paper")->values.at("api_key").reveal(), "p");

    InMemoryProviderCredentialStore only_paper({credential("paper", {})});
    EXPECT_FALSE(only_paper.get("kite", "default").has_value());
    EXPECT_FALSE(only_paper.get("kite").has_value());
}

TEST(ProviderCredentialResolver, ResolvesEachStateWithItsMessage) {
    const auto full = SecretMap{{"api_key", Secret("key-1")}, {"api_secret", Secret("sec-1")}};
    struct Case {
        const char* name;
        ProviderCredentialSpec needs;
        std::optional<ProviderCredential> stored;
        AuthenticationState state;
        std::string message;
    };
    const Case cases[] = {
        {"public needs no store", key_and_secret(AuthenticationType::PUBLIC), std::nullopt,
         AuthenticationState::NOT_REQUIRED, "Provider does not require credentials."},
        {"unknown type needs one", key_and_secret("magic"), std::nullopt, AuthenticationState::MISSING,
         "Provider credentials are missing."},
        {"one empty", key_and_secret(), credential("", {{"api_key", Secret("key-1")}, {"api_secret", Secret("")}}),
         AuthenticationState::MISSING, "Provider credentials are incomplete: api_secret."},
        {"both missing, in field order", key_and_secret(), credential("", {}), AuthenticationState::MISSING,
         "Provider credentials are incomplete: api_key, api_secret."},
        {"expiry equal to now", key_and_secret(), credential("", full, NOW), AuthenticationState::EXPIRED,
         "Provider credentials are expired."},
        {"expiry a second later", key_and_secret(),
         credential("", full, RecordTimestamp::aware(NOW.utc() + std::chrono::seconds(1))),
         AuthenticationState::CONFIGURED, "Provider credentials resolved."},
    };
    for (const auto& c : cases) {
        auto store = std::make_shared<InMemoryProviderCredentialStore>();
        if (c.stored) {
            store->set(*c.stored);
        }
        const ProviderCredentialResolver resolver(store);
        const CredentialResolution resolution = resolver.resolve("kite", c.needs, "", NOW);
        EXPECT_EQ(resolution.status.state, AuthenticationStateValue(c.state)) << c.name;
        EXPECT_EQ(resolution.status.message, c.message) << c.name;
        const bool usable = c.state == AuthenticationState::NOT_REQUIRED || c.state == AuthenticationState::CONFIGURED;
        EXPECT_EQ(resolution.valid(), usable) << c.name;
        EXPECT_EQ(resolution.errors.empty(), usable) << c.name;
        EXPECT_EQ(resolution.status.metadata.at("authentication_type"),
                  std::string(core::enum_text(normalize_authentication_type(c.needs.authentication_type))))
            << c.name;
    }
}

TEST(ProviderCredentialResolver, PrintedCredentialNamesFieldsButNotValues) {
    std::ostringstream printed;
    printed << credential("live", {{"api_secret", Secret("sk-live-123")}});
    EXPECT_NE(printed.str().find("api_secret"), std::string::npos);
    EXPECT_EQ(printed.str().find("sk-live-123"), std::string::npos) << printed.str();
}

}  // namespace
}  // namespace tav::providers
