#include "providers/interactive_authentication/LoopbackCallbackReceiver.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers {
namespace {

using LoopbackCallbackReceiverClock = std::chrono::steady_clock;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(50);
constexpr std::size_t MAX_REQUEST_BODY_BYTES = 16 * 1024;
//! A request line and headers longer than this are refused (431).
constexpr std::size_t MAX_HEAD_BYTES = 8 * 1024;
//! After its answer a connection is read and dropped for at most this long or
//! this much, so the client reads the answer rather than a reset.
constexpr auto LINGER_TIME = std::chrono::milliseconds(500);
constexpr std::size_t LINGER_BYTES = 256 * 1024;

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

//! An HTTP/1.0 answer that closes the connection; `body` as HTML when given.
std::string reply(int status, std::string_view reason, std::string_view body = {}) {
    std::string out = "HTTP/1.0 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    out += "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n";
    if (!body.empty()) {
        out += "Content-Type: text/html; charset=utf-8\r\n";
    }
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

//! The value of the first header called `name` (any case) in a request head, else nothing.
std::optional<std::string_view> header_value(std::string_view head, std::string_view name) {
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const std::size_t start = at + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                         : end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && core::ascii_iequals(core::trim_ascii(line.substr(0, colon)), name)) {
            return core::trim_ascii(line.substr(colon + 1));
        }
        at = end;
    }
    return std::nullopt;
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

void LoopbackCallbackReceiver::close_sockets() noexcept {
    for (int* socket : {&listen_socket_, &wake_read_, &wake_write_}) {
        if (*socket >= 0) {
            ::close(*socket);
            *socket = -1;
        }
    }
}

void LoopbackCallbackReceiver::start() {
    const bool ipv6 = address_.host == "::1";
    const std::string unavailable = "The configured broker callback port " + std::to_string(address_.port) +
                                    " is unavailable. Close the conflicting application and try again.";
    listen_socket_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_socket_ < 0) {
        throw CallbackListenerError("The broker callback listener could not be started.");
    }
    // Address reuse only: port sharing would let another process of the user
    // bind the same port beside us and take the callback.
    int yes = 1;
    ::setsockopt(listen_socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // The literal loopback address, never a name that resolution could send elsewhere.
    int bound = -1;
    if (ipv6) {
        ::setsockopt(listen_socket_, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof(yes));
        sockaddr_in6 where{};
        where.sin6_family = AF_INET6;
        where.sin6_addr = in6addr_loopback;
        where.sin6_port = htons(static_cast<std::uint16_t>(address_.port));
        bound = ::bind(listen_socket_, reinterpret_cast<const sockaddr*>(&where), sizeof(where));
    } else {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        where.sin_port = htons(static_cast<std::uint16_t>(address_.port));
        bound = ::bind(listen_socket_, reinterpret_cast<const sockaddr*>(&where), sizeof(where));
    }
    if (bound != 0 || ::listen(listen_socket_, static_cast<int>(MAX_CONNECTIONS)) != 0) {
        close_sockets();
        throw CallbackListenerError(unavailable);
    }
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        close_sockets();
        throw CallbackListenerError("The broker callback listener could not be started.");
    }
    wake_read_ = wake[0];
    wake_write_ = wake[1];
    try {
        thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
        close_sockets();
        throw CallbackListenerError("The broker callback listener could not be started.");
    }
}

//! One accepted connection: what it sent so far, the answer still to send, its deadline.
struct LoopbackCallbackReceiver::Connection {
    int socket = -1;
    LoopbackCallbackReceiverClock::time_point deadline;
    std::string received;
    std::string answer;
    std::size_t sent = 0;
    bool answered = false;
    //! After the answer: reading what the client still sends, then closing.
    bool lingering = false;
    std::size_t drained = 0;
};

void LoopbackCallbackReceiver::serve() {
    std::vector<Connection> connections;
    std::vector<pollfd> polled;
    std::size_t expired = 0;
    const auto drop = [&connections](std::size_t index) {
        ::close(connections[index].socket);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    };
    char buffer[4096];
    for (;;) {
        const auto now = LoopbackCallbackReceiverClock::now();
        // Connections past their time go, whatever they were doing.
        for (std::size_t i = connections.size(); i-- > 0;) {
            if (now >= connections[i].deadline) {
                expired += connections[i].answered ? 0 : 1;
                drop(i);
            }
        }
        auto next = now + std::chrono::seconds(1);
        polled.clear();
        polled.push_back({wake_read_, POLLIN, 0});
        polled.push_back({listen_socket_, POLLIN, 0});
        for (const Connection& connection : connections) {
            next = std::min(next, connection.deadline);
            const bool writing = connection.answered && connection.sent < connection.answer.size();
            polled.push_back({connection.socket, static_cast<short>(writing ? POLLOUT : POLLIN), 0});
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 1))) < 0 &&
            errno != EINTR) {
            break;
        }
        if (polled[0].revents != 0) {
            break;  // stop() wrote to the wake pipe
        }
        // Serve the connections polled (the list grows below only after this pass).
        for (std::size_t p = polled.size(); p-- > 2;) {
            const std::size_t i = p - 2;
            Connection& c = connections[i];
            const short events = polled[p].revents;
            if (events == 0) {
                continue;
            }
            if (c.answered && c.sent < c.answer.size()) {
                const ssize_t n = ::send(c.socket, c.answer.data() + c.sent, c.answer.size() - c.sent, MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    drop(i);
                    continue;
                }
                c.sent += n > 0 ? static_cast<std::size_t>(n) : 0U;
                if (c.sent == c.answer.size()) {
                    ::shutdown(c.socket, SHUT_WR);
                    c.lingering = true;
                    c.deadline = std::min(c.deadline, LoopbackCallbackReceiverClock::now() + LINGER_TIME);
                }
                continue;
            }
            const ssize_t n = ::recv(c.socket, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                drop(i);
                continue;
            }
            if (n < 0) {
                continue;
            }
            if (c.lingering) {
                c.drained += static_cast<std::size_t>(n);
                if (c.drained > LINGER_BYTES) {
                    drop(i);
                }
                continue;
            }
            c.received.append(buffer, static_cast<std::size_t>(n));
            const std::size_t end = c.received.find("\r\n\r\n");
            if (end == std::string::npos && c.received.size() <= MAX_HEAD_BYTES) {
                continue;  // the head is still on its way
            }
            c.answer = end == std::string::npos || end > MAX_HEAD_BYTES
                           ? refuse(431, "Request Header Fields Too Large", "its head is over 8 KiB")
                           : answer(std::string_view(c.received).substr(0, end + 2));
            c.answered = true;
            std::string().swap(c.received);
        }
        if (polled[1].revents != 0) {
            for (;;) {
                const int accepted = ::accept4(listen_socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (accepted < 0) {
                    break;
                }
                if (connections.size() >= MAX_CONNECTIONS) {
                    expired += connections.front().answered ? 0 : 1;
                    drop(0);  // the oldest, most likely idle, makes room
                }
                Connection connection;
                connection.socket = accepted;
                connection.deadline = LoopbackCallbackReceiverClock::now() + CONNECTION_DEADLINE;
                connections.push_back(std::move(connection));
            }
        }
    }
    for (const Connection& connection : connections) {
        ::close(connection.socket);
    }
    if (expired > 0) {
        core::get_logger("ovt.interactive_authentication")
            ->warn("The broker login listener on port {} closed {} connection(s) that sent no whole request within "
                   "{} s",
                   address_.port, expired, CONNECTION_DEADLINE.count() / 1000);
    }
}

std::string LoopbackCallbackReceiver::refuse(int status, std::string_view reason, std::string_view why) const {
    // Never the request's target: its query may hold the broker's token.
    core::get_logger("ovt.interactive_authentication")
        ->warn("The broker login listener on port {} refused a request: {}", address_.port, why);
    return reply(status, reason);
}

std::string LoopbackCallbackReceiver::answer(std::string_view head) {
    // "METHOD target HTTP/x.y"
    const std::string_view line = head.substr(0, head.find("\r\n"));
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space = first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
    if (second_space == std::string_view::npos || !line.substr(second_space + 1).starts_with("HTTP/")) {
        return refuse(400, "Bad Request", "it is not an HTTP request");
    }
    const std::string_view method = line.substr(0, first_space);
    const std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);

    // A body is never needed: a long or unmeasured one is refused before it is read.
    if (header_value(head, "Transfer-Encoding")) {
        return refuse(413, "Payload Too Large", "it announced a body of unknown length");
    }
    if (const auto length = header_value(head, "Content-Length")) {
        std::size_t bytes = 0;
        const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), bytes);
        if (error == std::errc::result_out_of_range || (error == std::errc{} && bytes > MAX_REQUEST_BODY_BYTES)) {
            return refuse(413, "Payload Too Large",
                          (error == std::errc{} ? "it announced a body of " + std::to_string(bytes) + " bytes"
                                                : std::string("it announced a body too large to count")) +
                              ", over the 16 KiB a callback may have");
        }
        if (error != std::errc{} || end != length->data() + length->size()) {
            return refuse(400, "Bad Request", "its body length is not a number");
        }
    }
    if (method != "GET") {
        return refuse(501, "Not Implemented", "it used a method other than GET");
    }
    const std::size_t query_start = target.find('?');
    if (target.substr(0, query_start) != address_.path) {
        return reply(404, "Not Found");
    }
    const auto host = header_value(head, "Host");
    if (!host || !host_header_matches(*host, address_.port)) {
        return refuse(400, "Bad Request", "it was not addressed to the callback's own host and port");
    }
    SecretMap parameters =
        decode_query(query_start == std::string_view::npos ? std::string_view{} : target.substr(query_start + 1));
    // A request without this login's correlation id (another page's request to
    // the port) is neither recorded nor allowed to end the login.
    if (!challenge_.correlation_id.empty()) {
        const auto state = parameters.find("state");
        if (state == parameters.end() || state->second.reveal() != challenge_.correlation_id) {
            return refuse(400, "Bad Request", "it did not carry this login's state");
        }
    }
    const bool recorded = record(std::move(parameters));
    return reply(200, "OK",
                 "<html><body><h2>" + std::string(recorded ? COMPLETED_PAGE_MESSAGE : ALREADY_RECEIVED_MESSAGE) +
                     "</h2></body></html>");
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
    const auto deadline = LoopbackCallbackReceiverClock::now() +
                          std::chrono::duration_cast<LoopbackCallbackReceiverClock::duration>(limit);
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
    if (thread_.joinable()) {
        const char wake = 1;
        (void)!::write(wake_write_, &wake, 1);
        thread_.join();
    }
    close_sockets();
}

}  // namespace tav::providers
