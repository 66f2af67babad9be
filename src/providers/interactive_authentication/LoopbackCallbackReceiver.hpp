// providers/interactive_authentication/LoopbackCallbackReceiver.hpp
//
// The small HTTP server a broker login returns to. It listens on the loopback
// address of the challenge's callback URL ("http", a loopback host, an
// explicit port) and waits for exactly one GET on the callback path. When the
// challenge has a correlation id, only a request whose "state" parameter
// equals it is accepted (others get 400 and change nothing); the first
// accepted request wins. A request announcing a body beyond 16 KiB (or one of
// unknown length) is refused on its head, before any of the body is read.
//
// One thread serves every connection at once, each within a short deadline:
// idle, half-sent or trickling connections (a page aiming the browser at the
// port, a port scanner) are closed when it passes and never keep the real
// callback waiting. Each connection carries one request and is then closed.
//
// Only the callback's own origin is accepted: a request whose Host header is
// not a loopback name with the callback's port (a web page aiming the browser
// at the port, a rebound DNS name) gets 400 and is not recorded. The port is
// bound exclusively (no port sharing), so another program already on it is
// reported instead of splitting the callbacks with it. No access log is
// written: the query holds the broker's request token.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/Cancellation.hpp"
#include "providers/provider_sdk/InteractiveAuthentication.hpp"

namespace tav::providers {

//! What the login runner needs of a callback receiver: start once, wait, stop.
class CallbackReceiver {
public:
    virtual ~CallbackReceiver() = default;
    //! CallbackListenerError when the listener cannot be started.
    virtual void start() = 0;
    //! The callback; AuthenticationCancelledError or AuthenticationTimeoutError otherwise.
    [[nodiscard]] virtual InteractiveAuthenticationCallback wait(const core::CancellationToken* token) = 0;
    //! Closes the listener; a second call does nothing.
    virtual void stop() = 0;
};

//! The pieces of a callback URL the receiver listens on.
struct CallbackAddress {
    std::string host;
    int port = 0;
    std::string path;
};

//! Checks a callback URL: CallbackConfigurationError for a scheme other than
//! "http", a host other than localhost / 127.0.0.1 / [::1] or a missing port;
//! core::ValueError for a port that is not a number from 1 to 65535.
[[nodiscard]] CallbackAddress parse_callback_address(const std::string& callback_url);

class LoopbackCallbackReceiver final : public CallbackReceiver {
public:
    //! Checks the callback URL (see parse_callback_address); nothing listens yet.
    explicit LoopbackCallbackReceiver(InteractiveAuthenticationChallenge challenge);
    ~LoopbackCallbackReceiver() override;
    LoopbackCallbackReceiver(const LoopbackCallbackReceiver&) = delete;
    LoopbackCallbackReceiver& operator=(const LoopbackCallbackReceiver&) = delete;

    void start() override;
    [[nodiscard]] InteractiveAuthenticationCallback wait(const core::CancellationToken* token) override;
    void stop() override;

    [[nodiscard]] const CallbackAddress& address() const noexcept { return address_; }

    //! The longest a connection may take to send its request and read the answer.
    static constexpr std::chrono::milliseconds CONNECTION_DEADLINE{5000};
    //! Connections served at once; a further one closes the oldest.
    static constexpr std::size_t MAX_CONNECTIONS = 64;

private:
    struct Connection;

    //! Stores the first callback; false when stopped or one is already held.
    bool record(SecretMap parameters);
    //! The connection loop of the listener thread, until `stop`.
    void serve();
    //! The whole answer to one request head.
    [[nodiscard]] std::string answer(std::string_view head);
    //! An answer of refusal, logged with `why` (never with the request's target).
    [[nodiscard]] std::string refuse(int status, std::string_view reason, std::string_view why) const;
    void close_sockets() noexcept;

    InteractiveAuthenticationChallenge challenge_;
    CallbackAddress address_;
    int listen_socket_ = -1;
    //! Written to by `stop` to wake the loop.
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    bool stopped_ = false;
    std::optional<InteractiveAuthenticationCallback> callback_;
};

}  // namespace tav::providers
