#include <gtest/gtest.h>

#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"

namespace tav::providers {
namespace {

TEST(ProviderMessageRedaction, RemovesCredentialValuesPairsAndQueries) {
    const ProviderCredential credential{
        .metadata = {.provider_id = "kite", .credential_ref = ""},
        .values = {{"api_key", Secret("a1b2c3d4e5f6g7h8")}, {"pin", Secret("123")}, {"user", Secret("a1b2")}}};
    struct Case {
        const char* message;
        const char* sanitized;
    };
    const Case cases[] = {
        {"key a1b2c3d4e5f6g7h8 refused twice: a1b2c3d4e5f6g7h8", "key [redacted] refused twice: [redacted]"},
        {"pin 123 kept", "pin 123 kept"},
        {"api_key: abc123, next", "api_key=[redacted], next"},
        {"foo-API-KEY: zz9; done", "foo-API-KEY=[redacted]; done"},
        {"client_secret=s3cr3t stays", "client_secret=s3cr3t stays"},
        {"Access Token =  tok;Password:pw Signature=sig", "Access Token=[redacted];Password=[redacted] Signature=[redacted]"},
        {"callback-query=q callbackdata=d request_token=r", "callback-query=[redacted] callbackdata=[redacted] request_token=[redacted]"},
        {"GET HTTPS://api.example.com/v3/quote?i=NSE:INFY&k=1 failed", "GET HTTPS://api.example.com/v3/quote?[redacted] failed"},
        {"see http://example.com/path and http://x.io? end", "see http://example.com/path and http://x.io? end"},
        {"secret: ", "secret: "},
        {"GET https://api.example.com/v3/quote?i=NSE:INFY&api_key=k1 failed for a1b2c3d4e5f6g7h8: api_key: abc123, "
         "status=503; Authorization = Bearer x9; client_secret=keep retry in 5s.",
         "GET https://api.example.com/v3/quote?[redacted] failed for [redacted]: api_key=[redacted], status=503; "
         "Authorization=[redacted] x9; client_secret=keep retry in 5s."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize_provider_message(std::string_view(c.message), &credential), c.sanitized) << c.message;
    }
}

TEST(ProviderMessageRedaction, GivesAFallbackForNoTextAndReadsFailures) {
    EXPECT_EQ(sanitize_provider_message(std::nullopt), "Provider operation failed.");
    EXPECT_EQ(sanitize_provider_message(std::string_view()), "Provider operation failed.");
    EXPECT_EQ(sanitize_provider_message(ProviderRuntimeError("")), "") << "a failure's empty text stays empty";
    EXPECT_EQ(sanitize_provider_message(core::ConnectionError("POST https://h/login?password=x")),
              "POST https://h/login?[redacted]");
}

}  // namespace
}  // namespace tav::providers
