#include "providers/interactive_authentication/LoopbackCallbackReceiver.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <system_error>

#include "core/AsciiText.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers {
namespace {

using LoopbackCallbackReceiverClock = std::chrono::steady_clock;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(50);
constexpr std::size_t MAX_REQUEST_BODY_BYTES = 16 * 1024;

constexpr std::string_view COMPLETED_PAGE_MESSAGE = "Broker login completed. You may return to Tavrello.";
constexpr std::string_view ALREADY_RECEIVED_MESSAGE = "Broker login was already received.";

bool is_loopback_host(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

//! Each accepted Host header names a loopback host with the callback's port.
bool host_header_matches(std::string_view header, int port) {
    const std::string value = core::ascii_lower(header);
    const std::string suffix = ":" + std::to_string(port);
    if (value.size() <= suffix.size() || value.compare(value.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string_view host = std::string_view(value).substr(0, value.size() - suffix.size());
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = core::ascii_lower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

//! Percent escapes and "+" for a blank; a broken escape stays as written.
std::string decode_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

//! The parameters of a URL query, empty values kept; of a repeated name the first value counts.
SecretMap decode_query(std::string_view query) {
    SecretMap parameters;
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        if (pair.empty()) {
            continue;
        }
        const auto equals = pair.find('=');
        std::string name = decode_component(pair.substr(0, equals));
        std::string value =
            equals == std::string_view::npos ? std::string{} : decode_component(pair.substr(equals + 1));
        parameters.try_emplace(std::move(name), Secret(std::move(value)));
    }
    return parameters;
}

void set_reply_headers(httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("Referrer-Policy", "no-referrer");
}

}  // namespace

CallbackAddress parse_callback_address(const std::string& callback_url) {
    const auto scheme_end = callback_url.find("://");
    const std::string scheme =
        scheme_end == std::string::npos ? std::string{} : core::ascii_lower(callback_url.substr(0, scheme_end));
    if (scheme != "http") {
        throw CallbackConfigurationError(
            "The configured broker callback URL must use HTTP loopback for desktop capture.");
    }
    const std::size_t authority_start = scheme_end + 3;
    const std::size_t authority_end = callback_url.find_first_of("/?#", authority_start);
    std::string_view authority = std::string_view(callback_url).substr(
        authority_start, authority_end == std::string::npos ? std::string::npos : authority_end - authority_start);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string host;
    std::string_view port_text;
    bool has_port = false;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        host = core::ascii_lower(
            authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        const std::string_view rest =
            close == std::string_view::npos ? std::string_view{} : authority.substr(close + 1);
        has_port = rest.starts_with(':');
        port_text = has_port ? rest.substr(1) : std::string_view{};
    } else {
        const auto colon = authority.rfind(':');
        host = core::ascii_lower(authority.substr(0, colon));
        has_port = colon != std::string_view::npos;
        port_text = has_port ? authority.substr(colon + 1) : std::string_view{};
    }
    if (!is_loopback_host(host)) {
        throw CallbackConfigurationError("The configured broker callback URL must bind to localhost or loopback.");
    }
    int port = 0;
    if (has_port && !port_text.empty()) {
        const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (error != std::errc{} || end != port_text.data() + port_text.size() || port < 0 || port > 65535) {
            throw core::ValueError("Port out of range 0-65535");
        }
    }
    if (port == 0) {
        throw CallbackConfigurationError("The configured broker callback URL must include its registered port.");
    }
    std::string path;
    if (authority_end != std::string::npos && callback_url[authority_end] == '/') {
        const auto path_end = callback_url.find_first_of("?#", authority_end);
        path = callback_url.substr(authority_end, path_end == std::string::npos ? std::string::npos
                                                                                 : path_end - authority_end);
    }
    return CallbackAddress{.host = std::move(host), .port = port, .path = path.empty() ? "/" : path};
}

LoopbackCallbackReceiver::LoopbackCallbackReceiver(InteractiveAuthenticationChallenge challenge)
    : challenge_(std::move(challenge)), address_(parse_callback_address(challenge_.callback_url)) {}

LoopbackCallbackReceiver::~LoopbackCallbackReceiver() { stop(); }

void LoopbackCallbackReceiver::start() {
    auto server = std::make_unique<httplib::Server>();
    const bool ipv6 = address_.host == "::1";
    server->set_address_family(ipv6 ? AF_INET6 : AF_INET);
    // Address reuse only: port sharing would let another process of the user
    // bind the same port beside us and take the callback.
    server->set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server->set_keep_alive_max_count(1);
    // A callback is one short GET: a body is never read beyond this.
    server->set_payload_max_length(MAX_REQUEST_BODY_BYTES);
    server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        set_reply_headers(response);
        if (request.path != address_.path) {
            response.status = 404;
            return;
        }
        if (!host_header_matches(request.get_header_value("Host"), address_.port)) {
            response.status = 400;
            return;
        }
        const auto query_start = request.target.find('?');
        const std::string_view target = request.target;
        SecretMap parameters =
            decode_query(query_start == std::string::npos ? std::string_view{} : target.substr(query_start + 1));
        // A request without this login's correlation id (another page's request to
        // the port) is neither recorded nor allowed to end the login.
        if (!challenge_.correlation_id.empty()) {
            const auto state = parameters.find("state");
            if (state == parameters.end() || state->second.reveal() != challenge_.correlation_id) {
                response.status = 400;
                return;
            }
        }
        const bool recorded = record(std::move(parameters));
        response.status = 200;
        const std::string page = "<html><body><h2>" +
                                 std::string(recorded ? COMPLETED_PAGE_MESSAGE : ALREADY_RECEIVED_MESSAGE) +
                                 "</h2></body></html>";
        response.set_content(page, "text/html; charset=utf-8");
    });
    const auto not_implemented = [](const httplib::Request& /*request*/, httplib::Response& response) {
        set_reply_headers(response);
        response.status = 501;
    };
    server->Post(".*", not_implemented);
    server->Put(".*", not_implemented);
    server->Patch(".*", not_implemented);
    server->Delete(".*", not_implemented);
    server->Options(".*", not_implemented);

    // The literal loopback address, never a name that resolution could send elsewhere.
    const std::string bind_host = ipv6 ? "::1" : "127.0.0.1";
    if (!server->bind_to_port(bind_host, address_.port)) {
        throw CallbackListenerError("The configured broker callback port " + std::to_string(address_.port) +
                                    " is unavailable. Close the conflicting application and try again.");
    }
    auto loop_ended = std::make_shared<std::atomic<bool>>(false);
    try {
        httplib::Server* listening = server.get();
        thread_ = std::thread([listening, loop_ended] {
            listening->listen_after_bind();
            loop_ended->store(true);
        });
    } catch (const std::system_error&) {
        throw CallbackListenerError("The broker callback listener could not be started.");
    }
    // The server only honours a shutdown once its loop runs, so wait for that
    // before anyone may stop it.
    while (!server->is_running() && !loop_ended->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_ = std::move(server);
    if (loop_ended->load()) {
        stop();
        throw CallbackListenerError("The broker callback listener could not be started.");
    }
}

bool LoopbackCallbackReceiver::record(SecretMap parameters) {
    std::lock_guard lock(mutex_);
    if (stopped_ || callback_) {
        return false;
    }
    callback_ = InteractiveAuthenticationCallback{
        .provider_id = challenge_.provider_id,
        .callback_path = address_.path,
        .parameters = std::move(parameters),
        .received_at = local_time_now(),
    };
    done_ = true;
    done_changed_.notify_all();
    return true;
}

InteractiveAuthenticationCallback LoopbackCallbackReceiver::wait(const core::CancellationToken* token) {
    const auto limit = std::chrono::duration<double>(std::max(1.0, challenge_.timeout_seconds));
    const auto deadline = LoopbackCallbackReceiverClock::now() + std::chrono::duration_cast<LoopbackCallbackReceiverClock::duration>(limit);
    std::unique_lock lock(mutex_);
    while (!done_changed_.wait_for(lock, POLL_INTERVAL, [this] { return done_; })) {
        if (token != nullptr && token->is_cancelled()) {
            throw AuthenticationCancelledError("Broker authentication was cancelled.");
        }
        if (LoopbackCallbackReceiverClock::now() >= deadline) {
            throw AuthenticationTimeoutError("Broker authentication timed out before the callback was received.");
        }
    }
    if (!callback_) {
        throw InteractiveAuthenticationError("Broker authentication callback did not contain a result.");
    }
    return *callback_;
}

void LoopbackCallbackReceiver::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    if (server_) {
        server_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    server_.reset();
}

}  // namespace tav::providers
