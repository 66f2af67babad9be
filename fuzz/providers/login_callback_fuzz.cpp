// What reaches the broker login's loopback listener: each input is sent as a
// raw HTTP request to a listener waiting for a callback ("{port}" in it
// becomes the listener's port, so a request can name its Host). The
// listener answers or closes every request and stays up; a callback it
// accepts ends that login, and the next input meets a new one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/support/FuzzInput.hpp"
#include "providers/interactive_authentication/LoopbackCallbackReceiver.hpp"

namespace {

using namespace tav::providers;

//! A port nothing listens on now: the kernel's pick for a socket bound to port 0.
int free_loopback_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        __builtin_trap();
    }
    ::close(probe);
    return ntohs(address.sin_port);
}

struct Listener {
    int port = free_loopback_port();
    std::unique_ptr<LoopbackCallbackReceiver> receiver;

    Listener() { restart(); }
    void restart() {
        receiver.reset();
        InteractiveAuthenticationChallenge challenge;
        challenge.provider_id = "zerodha";
        challenge.callback_url = "http://127.0.0.1:" + std::to_string(port) + "/zerodha/callback";
        challenge.correlation_id = "fuzz-state";
        receiver = std::make_unique<LoopbackCallbackReceiver>(challenge);
        receiver->start();
    }
};

Listener& listener() {
    static Listener instance;
    return instance;
}

//! Connects to the listener; libFuzzer's timer signal may cut the call short,
//! and the connection then completes on its own.
bool connect_to(int fd, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    if (errno != EINTR && errno != EINPROGRESS) {
        return false;
    }
    pollfd wanted{fd, POLLOUT, 0};
    while (::poll(&wanted, 1, 1000) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    return (wanted.revents & POLLOUT) != 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
           error == 0;
}

//! Sends `request` as a browser would and returns what came back (the
//! listener may also close without a word).
std::string send_request(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || !connect_to(fd, port)) {
        std::fprintf(stderr, "The listener refused a connection: %s\n", std::strerror(errno));
        __builtin_trap();
    }
    const timeval wait{0, 300'000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(folder / "callback.http",
                              "GET /zerodha/callback?action=login&type=login&status=success&request_token=Ab12Cd&"
                              "state=fuzz-state HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUser-Agent: Mozilla/5.0\r\n"
                              "Accept: text/html\r\nConnection: close\r\n\r\n");
        tav::fuzz::write_seed(folder / "rebound_host.http",
                              "GET /zerodha/callback?request_token=x&state=fuzz-state HTTP/1.1\r\n"
                              "Host: attacker.example:{port}\r\n\r\n");
        tav::fuzz::write_seed(folder / "post_body.http",
                              "POST /zerodha/callback HTTP/1.1\r\nHost: localhost:{port}\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 27\r\n\r\n"
                              "request_token=x&state=fuzz");
        tav::fuzz::write_seed(folder / "chunked.http",
                              "GET /zerodha/callback?state=fuzz%2Dstate&request_token=%E2%82%AC+x HTTP/1.1\r\n"
                              "Host: [::1]:{port}\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Listener& the = listener();
    std::string request(tav::fuzz::as_text(data, size));
    const std::string port = std::to_string(the.port);
    for (std::size_t at = request.find("{port}"); at != std::string::npos; at = request.find("{port}", at)) {
        request.replace(at, 6, port);
    }
    const std::string answer = send_request(the.port, request);
    if (answer.find("Broker login completed.") != std::string::npos ||
        answer.find("Broker login was already received.") != std::string::npos) {
        the.restart();
    }
    return 0;
}
