// The broker's session answers: the token exchange after the browser login
// and the profile check of a kept session, each given the input as the
// server's body. Neither may throw: every answer ends in a session or in an
// unsuccessful result with its fixed message.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "fuzz/support/FuzzInput.hpp"
#include "providers/zerodha/ZerodhaKiteBrokerAdapter.hpp"

namespace {

using namespace tav::providers;
using namespace tav::providers::zerodha;

void write_kite_session_seeds(const std::filesystem::path& folder) {
    tav::fuzz::write_seed(folder / "session.json",
                          R"({"status":"success","data":{"user_id":"AB1234","user_name":"Trader",)"
                          R"("access_token":"xyz123","public_token":"p1","login_time":"2024-01-02 09:00:00"}})");
    tav::fuzz::write_seed(folder / "profile.json",
                          R"({"status":"success","data":{"user_id":"AB1234","email":"t@example.com","exchanges":["NSE"]}})");
    tav::fuzz::write_seed(folder / "error.json",
                          R"({"status":"error","message":"Token is invalid or has expired.","error_type":"TokenException"})");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_kite_session_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(tav::fuzz::as_text(data, size));
    ZerodhaKiteAdapterOptions options;
    options.api_base_url = "https://kite.invalid";
    options.transport = [&](const std::string&, const tav::providers::http::HttpHeaders&, const std::string&,
                            const std::optional<FormFields>&) { return body; };
    ZerodhaKiteBrokerAdapter adapter(options);

    SecretMap credentials;
    credentials.emplace("api_key", Secret("key-abcdef"));
    credentials.emplace("api_secret", Secret("secret-ghijkl"));
    credentials.emplace("callback_url", Secret("http://127.0.0.1:5000/callback"));
    InteractiveAuthenticationCallback callback;
    callback.provider_id = "zerodha";
    callback.callback_path = "/callback";
    callback.parameters.emplace("status", Secret("success"));
    callback.parameters.emplace("request_token", Secret("request-1"));
    (void)adapter.complete_interactive_authentication(credentials, callback);

    credentials.emplace("access_token", Secret("xyz123"));
    (void)adapter.validate_authenticated_session(credentials);
    return 0;
}
