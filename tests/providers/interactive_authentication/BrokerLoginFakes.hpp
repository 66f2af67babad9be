// A scripted broker for the browser-login tests: its challenge names a free
// loopback port, its exchange and validation answers are set by the test, and
// it records what the runner handed it. A "browser" that follows the login
// page straight to the callback stands in for the user.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/provider_sdk/StubProvider.hpp"

namespace tav::providers::fakes {

//! A port nothing listens on at the moment of the call.
inline int free_loopback_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

class FakeBrokerProvider final : public StubProvider,
                                 public InteractiveAuthenticationOperations,
                                 public SessionValidationOperation {
public:
    FakeBrokerProvider() : StubProvider(make_descriptor("fake_broker", "Fake Broker")) {
        challenge.provider_id = "fake_broker";
        challenge.authentication_url = "https://broker.example/connect/login?api_key=key-abcdef";
        challenge.callback_url = "http://127.0.0.1:" + std::to_string(free_loopback_port()) + "/callback";
        challenge.callback_path = "/callback";
        challenge.timeout_seconds = 5;
        session.provider_id = "fake_broker";
        session.success = true;
        session.credential_values.emplace("access_token", Secret("at-session-1"));
        session.message = "Broker session created.";
    }

    InteractiveAuthenticationChallenge begin_interactive_authentication(const SecretMap& /*values*/,
                                                                        const std::string& callback_url) override {
        given_callback_url = callback_url;
        if (begin_failure) {
            throw std::runtime_error(*begin_failure);
        }
        return challenge;
    }
    AuthenticatedSessionResult complete_interactive_authentication(
        const SecretMap& /*values*/, const InteractiveAuthenticationCallback& callback) override {
        received = callback;
        return session;
    }
    void cancel_interactive_authentication(const InteractiveAuthenticationChallenge& /*challenge*/) override {
        ++cancelled;
    }
    using SessionValidationOperation::validate_authenticated_session;
    bool validate_authenticated_session(const SecretMap& /*values*/) override { return session_valid; }

    InteractiveAuthenticationChallenge challenge;
    AuthenticatedSessionResult session;
    bool session_valid = true;
    std::optional<std::string> begin_failure;
    std::string given_callback_url;
    std::optional<InteractiveAuthenticationCallback> received;
    std::atomic<int> cancelled{0};
};

//! GET of `target` on 127.0.0.1:port with the given Host header; -1 when nothing answered.
inline int loopback_get(int port, const std::string& target, const std::string& host_header,
                        std::string* body = nullptr, const std::string& address = "127.0.0.1") {
    httplib::Client client(address, port);
    client.set_connection_timeout(2);
    client.set_url_encode(false);
    auto reply = client.Get(target.c_str(), httplib::Headers{{"Host", host_header}});
    if (!reply) {
        return -1;
    }
    if (body != nullptr) {
        *body = reply->body;
    }
    return reply->status;
}

}  // namespace tav::providers::fakes
