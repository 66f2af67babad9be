// The loopback receiver against a real HTTP client: what it accepts, what it
// refuses, and that it never shares its port.
#include "providers/interactive_authentication/LoopbackCallbackReceiver.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "providers/interactive_authentication/BrokerLoginFakes.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"
#include "support/EventBound.hpp"

namespace tav::providers {
namespace {

InteractiveAuthenticationChallenge challenge_for(std::string callback_url, double timeout_seconds = 5) {
    return InteractiveAuthenticationChallenge{.provider_id = "fake_broker",
                                              .callback_url = std::move(callback_url),
                                              .callback_path = "/callback",
                                              .timeout_seconds = timeout_seconds};
}

TEST(CallbackAddress, ChecksSchemeHostAndPortInThatOrder) {
    struct Case {
        const char* url;
        const char* message;  // null: accepted
        const char* host = "";
        int port = 0;
        const char* path = "";
    };
    const std::vector<Case> cases{
        {"http://127.0.0.1:8765/callback", nullptr, "127.0.0.1", 8765, "/callback"},
        {"HTTP://LocalHost:9000", nullptr, "localhost", 9000, "/"},
        {"http://[::1]:8765/cb?x=1", nullptr, "::1", 8765, "/cb"},
        {"https://127.0.0.1:8765/callback", "The configured broker callback URL must use HTTP loopback for desktop capture."},
        {"127.0.0.1:8765/callback", "The configured broker callback URL must use HTTP loopback for desktop capture."},
        {"https://example.com/callback", "The configured broker callback URL must use HTTP loopback for desktop capture."},
        {"http://example.com:8765/callback", "The configured broker callback URL must bind to localhost or loopback."},
        {"http://127.0.0.2:8765/callback", "The configured broker callback URL must bind to localhost or loopback."},
        {"http://127.0.0.1/callback", "The configured broker callback URL must include its registered port."},
        {"http://[::1]/callback", "The configured broker callback URL must include its registered port."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.message == nullptr) {
            const CallbackAddress address = parse_callback_address(c.url);
            EXPECT_EQ(address.host, c.host);
            EXPECT_EQ(address.port, c.port);
            EXPECT_EQ(address.path, c.path);
        } else {
            try {
                (void)parse_callback_address(c.url);
                ADD_FAILURE() << "accepted";
            } catch (const CallbackConfigurationError& failure) {
                EXPECT_STREQ(failure.what(), c.message);
                EXPECT_EQ(failure.category(), "invalid_callback_configuration");
            }
        }
    }
    // A malformed port is an ordinary failure, not a configuration failure.
    for (const char* url : {"http://127.0.0.1:99999/callback", "http://127.0.0.1:80x/callback"}) {
        try {
            (void)parse_callback_address(url);
            ADD_FAILURE() << url;
        } catch (const CallbackConfigurationError&) {
            ADD_FAILURE() << url;
        } catch (const core::ValueError&) {
        }
    }
}

TEST(LoopbackCallbackReceiverThreads, FirstAcceptedCallbackWinsAndOtherRequestsLeaveItAlone) {
    const int port = fakes::free_loopback_port();
    const std::string host = "127.0.0.1:" + std::to_string(port);
    LoopbackCallbackReceiver receiver(challenge_for("http://" + host + "/callback"));
    receiver.start();

    EXPECT_EQ(fakes::loopback_get(port, "/favicon.ico", host), 404);
    // A page elsewhere aiming the browser at the port, or a rebound name: refused, not recorded.
    EXPECT_EQ(fakes::loopback_get(port, "/callback?request_token=evil", "attacker.example:" + std::to_string(port)),
              400);
    EXPECT_EQ(fakes::loopback_get(port, "/callback?request_token=evil", "localhost:1"), 400);
    httplib::Client client("127.0.0.1", port);
    auto posted = client.Post("/callback", "request_token=evil", "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 501);

    std::string body;
    httplib::Client browser("127.0.0.1", port);
    browser.set_url_encode(false);
    auto first = browser.Get("/callback?request_token=tok%2B1+x&status=success&empty=&status=later",
                             httplib::Headers{{"Host", "LOCALHOST:" + std::to_string(port)}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "<html><body><h2>Broker login completed. You may return to Tavrello.</h2></body></html>");
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(first->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(first->get_header_value("Referrer-Policy"), "no-referrer");

    EXPECT_EQ(fakes::loopback_get(port, "/callback?request_token=second", host, &body), 200);
    EXPECT_EQ(body, "<html><body><h2>Broker login was already received.</h2></body></html>");

    const InteractiveAuthenticationCallback callback = receiver.wait(nullptr);
    EXPECT_EQ(callback.provider_id, "fake_broker");
    EXPECT_EQ(callback.callback_path, "/callback");
    ASSERT_EQ(callback.parameters.size(), 3U);
    EXPECT_EQ(callback.parameters.at("request_token").reveal(), "tok+1 x");
    EXPECT_EQ(callback.parameters.at("status").reveal(), "success");
    EXPECT_EQ(callback.parameters.at("empty").reveal(), "");
    ASSERT_TRUE(callback.received_at.has_value());
    EXPECT_TRUE(callback.received_at->is_naive());

    receiver.stop();
    receiver.stop();
    EXPECT_EQ(fakes::loopback_get(port, "/callback", host), -1) << "the listener is closed";
}

TEST(LoopbackCallbackReceiverThreads, OnlyTheLoginsOwnStateIsAcceptedAndBodiesAreCapped) {
    const int port = fakes::free_loopback_port();
    const std::string host = "127.0.0.1:" + std::to_string(port);
    InteractiveAuthenticationChallenge challenge = challenge_for("http://" + host + "/callback");
    challenge.correlation_id = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    LoopbackCallbackReceiver receiver(challenge);
    receiver.start();

    for (const char* target : {"/callback?request_token=evil&status=success",
                               "/callback?request_token=evil&status=success&state=0f1e2d3c",
                               "/callback?status=cancelled&state="}) {
        EXPECT_EQ(fakes::loopback_get(port, target, host), 400) << target;
    }
    httplib::Client client("127.0.0.1", port);
    auto posted = client.Post("/callback", std::string(1 << 20, 'x'), "application/octet-stream");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 413);

    EXPECT_EQ(fakes::loopback_get(port, "/callback?request_token=good&status=success&state=" + challenge.correlation_id,
                                  host),
              200);
    const InteractiveAuthenticationCallback callback = receiver.wait(nullptr);
    EXPECT_EQ(callback.parameters.at("request_token").reveal(), "good");
    receiver.stop();
}

TEST(LoopbackCallbackReceiverThreads, ATakenPortIsReportedEvenWhenItsHolderAllowsSharing) {
    const int port = fakes::free_loopback_port();
    // The holder sets port sharing; a listener that also asked for it would bind beside it.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof(yes));
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(holder, 4), 0);

    LoopbackCallbackReceiver receiver(challenge_for("http://localhost:" + std::to_string(port) + "/callback"));
    try {
        receiver.start();
        ADD_FAILURE() << "bound a taken port";
    } catch (const CallbackListenerError& failure) {
        EXPECT_EQ(std::string(failure.what()), "The configured broker callback port " + std::to_string(port) +
                                                   " is unavailable. Close the conflicting application and try again.");
        EXPECT_EQ(failure.category(), "callback_listener_start_failed");
    }
    ::close(holder);
}

TEST(LoopbackCallbackReceiverThreads, BracketedIpv6CallbackListensOnIpv6) {
    const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    const bool has_ipv6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof(loopback)) == 0;
    if (probe >= 0) {
        ::close(probe);
    }
    if (!has_ipv6) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    const int port = fakes::free_loopback_port();
    LoopbackCallbackReceiver receiver(challenge_for("http://[::1]:" + std::to_string(port) + "/callback"));
    receiver.start();
    EXPECT_EQ(fakes::loopback_get(port, "/callback", "127.0.0.1:" + std::to_string(port)), -1) << "not on IPv4";
    EXPECT_EQ(fakes::loopback_get(port, "/callback?request_token=v6", "[::1]:" + std::to_string(port), nullptr, "::1"),
              200);
    EXPECT_EQ(receiver.wait(nullptr).parameters.at("request_token").reveal(), "v6");
}

//! A raw loopback connection to `port`, or -1.
int loopback_receiver_test_connect(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Idle and trickling local connections never keep the callback waiting, and a
// request announcing a huge body is refused on its head: the sender gets its
// answer at once and the body is never read.
TEST(LoopbackCallbackReceiverThreads, IdleTricklingAndHugeRequestsNeverHoldTheCallback) {
    const int port = fakes::free_loopback_port();
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const core::LogCapture log;
    LoopbackCallbackReceiver receiver(challenge_for("http://" + host + "/callback"));
    receiver.start();

    std::vector<int> idle;
    for (int i = 0; i < 45; ++i) {
        const int socket = loopback_receiver_test_connect(port);
        ASSERT_GE(socket, 0);
        idle.push_back(socket);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> tricklers;
    for (int i = 0; i < 5; ++i) {
        tricklers.emplace_back([port, &stop] {
            const int socket = loopback_receiver_test_connect(port);
            const std::string request = "GET /callback?request_token=slow HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            for (std::size_t at = 0; socket >= 0 && !stop && at < request.size(); ++at) {
                if (::send(socket, request.data() + at, 1, MSG_NOSIGNAL) != 1) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (socket >= 0) ::close(socket);
        });
    }

    // 600 MB announced, then sent for as long as the receiver takes them.
    const int huge = loopback_receiver_test_connect(port);
    ASSERT_GE(huge, 0);
    const std::string head = "POST /callback HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 629145600\r\n\r\n";
    const auto sent_at = std::chrono::steady_clock::now();
    ASSERT_EQ(::send(huge, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    std::atomic<long long> body_sent{0};
    std::thread body([huge, &body_sent] {
        const std::string chunk(64 * 1024, 'x');
        for (;;) {
            const ssize_t n = ::send(huge, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            body_sent += n;
        }
    });
    char answer[64] = {};
    const ssize_t read = ::recv(huge, answer, sizeof(answer) - 1, 0);
    const auto refused_after = std::chrono::steady_clock::now() - sent_at;
    ASSERT_GT(read, 0);
    EXPECT_EQ(std::string(answer).rfind("HTTP/1.0 413 ", 0), 0U) << answer;
    EXPECT_LT(refused_after, std::chrono::seconds(1));
    ::shutdown(huge, SHUT_RDWR);
    body.join();
    ::close(huge);
    EXPECT_LT(body_sent.load(), 64LL << 20) << "the body was read";

    const auto asked_at = std::chrono::steady_clock::now();
    EXPECT_EQ(fakes::loopback_get(port, "/callback?request_token=real", host), 200);
    EXPECT_LT(std::chrono::steady_clock::now() - asked_at, std::chrono::seconds(1));
    EXPECT_EQ(receiver.wait(nullptr).parameters.at("request_token").reveal(), "real");

    // The idle ones are closed by the receiver once their deadline has passed.
    std::this_thread::sleep_for(LoopbackCallbackReceiver::CONNECTION_DEADLINE);
    pollfd closing{idle.front(), POLLIN, 0};
    EXPECT_EQ(::poll(&closing, 1, test_support::EVENT_BOUND_MS), 1) << "an idle connection outlived its deadline";
    char probe = 0;
    EXPECT_EQ(::recv(idle.front(), &probe, 1, MSG_DONTWAIT), 0) << "an idle connection outlived its deadline";
    stop = true;
    for (auto& thread : tricklers) thread.join();
    for (const int socket : idle) ::close(socket);
    receiver.stop();
    // Each refusal is in the process log, without the request's target.
    EXPECT_EQ(log.count_containing("refused a request: it announced a body of 629145600 bytes"), 1U);
    EXPECT_EQ(log.count_containing("connection(s) that sent no whole request within 5 s"), 1U);
    EXPECT_EQ(log.count_containing("request_token"), 0U);
}

TEST(LoopbackCallbackReceiverThreads, WaitEndsOnCancellationOrDeadline) {
    core::CancellationFlag cancelled;
    cancelled.cancel();
    LoopbackCallbackReceiver receiver(challenge_for("http://127.0.0.1:" + std::to_string(fakes::free_loopback_port())));
    receiver.start();
    EXPECT_THROW((void)receiver.wait(&cancelled), AuthenticationCancelledError);

    // A timeout of 0 still waits the one-second floor before giving up.
    LoopbackCallbackReceiver hurried(
        challenge_for("http://127.0.0.1:" + std::to_string(fakes::free_loopback_port()), 0));
    hurried.start();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW((void)hurried.wait(nullptr), AuthenticationTimeoutError);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(990));
}

}  // namespace
}  // namespace tav::providers
