// The keep-alive HTTPS client against a loopback TLS datafeed.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/FailureKinds.hpp"
#include "providers/dukascopy_downloader/PersistentHttpClient.hpp"
#include "providers/support/TlsTestServer.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono_literals;
using testing::DatafeedTestServer;
using testing::ScriptedAnswer;

const std::string PERSISTENT_HTTP_CLIENT_HOUR = "2024/00/15/10";

class PersistentHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }

    PersistentHttpClient client(std::chrono::milliseconds timeout = 5s, std::size_t max_body = 1 << 20) {
        return PersistentHttpClient(timeout, timeout, HttpClientOptions{server.ca_file(), max_body, nullptr});
    }
    std::string url() const { return server.url("EURUSD", PERSISTENT_HTTP_CLIENT_HOUR); }

    DatafeedTestServer server;
};

TEST_F(PersistentHttpClientTest, RefusesAnythingButHttpsBeforeConnecting) {
    auto c = client();
    const std::string port = std::to_string(server.port());
    const std::vector<std::string> refused{"http://127.0.0.1:" + port + "/datafeed/EURUSD/" + PERSISTENT_HTTP_CLIENT_HOUR + "h_ticks.bi5",
                                  "ftp://127.0.0.1:" + port + "/x", std::string("https://"), std::string("https://:443/x"),
                                  std::string("not a url")};
    for (const auto& bad : refused) {
        try {
            (void)c.get(bad, {}, {});
            ADD_FAILURE() << bad;
        } catch (const http::UrlError& e) {
            EXPECT_EQ(std::string(e.what()), "Unsupported URL: " + bad);
            EXPECT_EQ(http::failure_kind_name(e), "URLError");
        }
        EXPECT_FALSE(c.has_connection(bad));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PersistentHttpClientTest, SequentialRequestsShareOneConnection) {
    server.script("EURUSD", PERSISTENT_HTTP_CLIENT_HOUR, {{200, std::string(2000, 'x'), 0, false}});
    auto c = client();
    std::vector<std::string> states;
    for (int i = 0; i < 50; ++i) {
        const auto result = c.get(url(), {{"User-Agent", "tavrello-test"}},
                                  [&](std::string_view state) { states.emplace_back(state); });
        ASSERT_EQ(result.status_code, 200);
        EXPECT_EQ(result.body.size(), 2000U);
        ASSERT_TRUE(result.first_byte_seconds.has_value());
        EXPECT_GE(result.download_seconds, *result.first_byte_seconds);
        EXPECT_TRUE(c.has_connection(url()));
    }
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 50U);
    std::set<int> ports;
    for (const auto& r : log) {
        ports.insert(r.client_port);
        EXPECT_EQ(r.headers.find("Connection")->second, "keep-alive");
        EXPECT_EQ(r.headers.find("User-Agent")->second, "tavrello-test");
    }
    EXPECT_EQ(ports.size(), 1U);
    EXPECT_EQ(c.connections_opened(), 1);
    EXPECT_EQ(states.size(), 100U);
    EXPECT_EQ(states[0], "Waiting for response");
    EXPECT_EQ(states[1], "Downloading");
    c.close();
    EXPECT_FALSE(c.has_connection(url()));
}

TEST_F(PersistentHttpClientTest, ABodylessAnswerHasNoFirstByte) {
    server.script("EURUSD", PERSISTENT_HTTP_CLIENT_HOUR, {{200, "", 0, false}});
    auto c = client();
    const auto result = c.get(url(), {}, {});
    EXPECT_EQ(result.status_code, 200);
    EXPECT_TRUE(result.body.empty());
    EXPECT_FALSE(result.first_byte_seconds.has_value());
}

TEST_F(PersistentHttpClientTest, AnAnnouncedCloseOpensANewConnectionNextTime) {
    server.script("EURUSD", PERSISTENT_HTTP_CLIENT_HOUR, {{200, "first", 0, true}, {200, "second", 0, false}});
    auto c = client();
    EXPECT_EQ(c.get(url(), {}, {}).body, "first");
    EXPECT_FALSE(c.has_connection(url()));
    EXPECT_EQ(c.get(url(), {}, {}).body, "second");
    EXPECT_TRUE(c.has_connection(url()));
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_NE(log[0].client_port, log[1].client_port);
    EXPECT_EQ(c.connections_opened(), 2);
}

TEST_F(PersistentHttpClientTest, ErrorStatusesRaiseHttpErrorsAndKeepTheConnection) {
    struct Case {
        int status;
        std::string body;
        std::size_t kept;
    };
    const Case cases[] = {
        {404, "", 0},
        {400, "bad request", 11},
        {503, "busy", 4},
        // A long error page is read to its end, but only its first 64 KiB are kept.
        {500, std::string(200'000, 'e'), http::HttpError::MAX_ERROR_BODY_BYTES},
    };
    auto c = client();
    for (const auto& k : cases) {
        server.script("EURUSD", PERSISTENT_HTTP_CLIENT_HOUR, {{k.status, k.body, 0, false}});
        try {
            (void)c.get(url(), {}, {});
            ADD_FAILURE() << k.status;
        } catch (const http::HttpError& e) {
            EXPECT_EQ(e.status(), k.status);
            EXPECT_EQ(e.url(), url());
            EXPECT_FALSE(e.reason().empty());
            EXPECT_EQ(e.body().size(), k.kept);
            EXPECT_EQ(e.body(), k.body.substr(0, k.kept));
            EXPECT_EQ(std::string(e.what()), "HTTP Error " + std::to_string(k.status) + ": " + e.reason());
            EXPECT_EQ(http::failure_kind_name(e), "HTTPError");
            EXPECT_NE(http::find_header(e.headers(), "content-length"), nullptr);
        }
        EXPECT_TRUE(c.has_connection(url())) << k.status;
    }
    EXPECT_EQ(c.connections_opened(), 1);
}

TEST_F(PersistentHttpClientTest, TransportFailuresRaiseUrlErrorsWithTheirCauseAndDropTheConnection) {
    server.script("EURUSD", PERSISTENT_HTTP_CLIENT_HOUR, {{200, "warm", 0, false}, {200, "late", 2500, false}, {200, std::string(5000, 'b')}});
    auto c = client(300ms, 4000);
    EXPECT_EQ(c.get(url(), {}, {}).body, "warm");
    ASSERT_TRUE(c.has_connection(url()));

    try {
        (void)c.get(url(), {}, {});
        ADD_FAILURE() << "no time-out";
    } catch (const http::UrlError& e) {
        EXPECT_NE(http::find_cause<core::TimeoutError>(e), nullptr) << e.what();
    }
    EXPECT_FALSE(c.has_connection(url()));

    // A body over the cap is refused while it arrives.
    try {
        (void)c.get(url(), {}, {});
        ADD_FAILURE() << "no size failure";
    } catch (const http::UrlError& e) {
        EXPECT_NE(http::find_cause<core::ValueError>(e), nullptr) << e.what();
        EXPECT_EQ(http::find_cause<core::TimeoutError>(e), nullptr);
    }
    EXPECT_FALSE(c.has_connection(url()));
}

TEST_F(PersistentHttpClientTest, AServerOutsideTheTrustedAuthoritiesIsRefused) {
    server.script("EURUSD", PERSISTENT_HTTP_CLIENT_HOUR, {{200, "secret", 0, false}});
    // The system store does not know the test certificate.
    PersistentHttpClient c(5s, 5s);
    try {
        (void)c.get(url(), {}, {});
        ADD_FAILURE() << "an unknown certificate was accepted";
    } catch (const http::UrlError& e) {
        EXPECT_NE(http::find_cause<core::ConnectionError>(e), nullptr) << e.what();
    }
    EXPECT_FALSE(c.has_connection(url()));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PersistentHttpClientTest, ASetAbortFlagEndsTheTransfer) {
    server.script("EURUSD", PERSISTENT_HTTP_CLIENT_HOUR, {{200, "slow", 1500, false}});
    core::CancellationFlag abort;
    PersistentHttpClient c(5s, 5s, HttpClientOptions{server.ca_file(), 1 << 20, &abort});
    std::thread aborter([&] {
        std::this_thread::sleep_for(200ms);
        abort.set();
    });
    EXPECT_THROW((void)c.get(url(), {}, {}), core::CancelledError);
    aborter.join();
    EXPECT_FALSE(c.has_connection(url()));
}

TEST(HttpsSession, SendsFormBodiesAndTheOtherMethods) {
    testing::TlsTestServer server;
    server.routes().Post("/form", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    server.routes().Delete("/item", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.start();

    http::HttpsSession session;
    http::HttpRequest post;
    post.method = http::HttpMethod::Post;
    post.url = server.base_url() + "/form";
    post.form_body = "a=1&b=two";
    post.ca_file = server.ca_file();
    const auto posted = session.perform(post);
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, "application/x-www-form-urlencoded|a=1&b=two");
    EXPECT_TRUE(posted.new_connection);

    http::HttpRequest remove;
    remove.method = http::HttpMethod::Delete;
    remove.url = server.base_url() + "/item";
    remove.ca_file = server.ca_file();
    const auto removed = session.perform(remove);
    EXPECT_EQ(removed.status, 204);
    EXPECT_FALSE(removed.new_connection);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[1].method, "DELETE");
}

}  // namespace
}  // namespace tav::providers::dukascopy

namespace tav::providers::dukascopy {
namespace {

// A server that sends a byte now and then never lets the idle limits fire; the
// request's total deadline ends it all the same, as a time-out.
TEST(HttpsSession, ATricklingServerIsCutOffAtTheTotalDeadline) {
    testing::TlsTestServer server;
    std::atomic<bool> stop{false};
    server.routes().Get("/trickle", [&stop](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&stop](std::size_t sent, httplib::DataSink& sink) {
            if (stop || sent >= 400) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            return sink.write("x", 1);
        });
    });
    server.start();

    http::HttpsSession session;
    http::HttpRequest request;
    request.url = server.base_url() + "/trickle";
    request.ca_file = server.ca_file();
    request.connect_timeout = std::chrono::seconds(20);
    request.read_timeout = std::chrono::seconds(20);
    request.total_timeout = std::chrono::milliseconds(500);
    try {
        (void)session.perform(request);
        ADD_FAILURE() << "the whole trickled body was accepted";
    } catch (const http::UrlError& failure) {
        EXPECT_NE(http::find_cause<core::TimeoutError>(failure), nullptr) << failure.what();
    }
    stop = true;
}

}  // namespace
}  // namespace tav::providers::dukascopy

namespace tav::providers::dukascopy {
namespace {

// A server that never answers, and one that sends a byte now and then, are both
// cut off once the request falls under its minimum rate for its slow-transfer
// window, long before the idle limits or the total deadline; the time-out says
// which of the two it met.
TEST(HttpsSession, AHungOrTricklingServerEndsAtTheMinimumRate) {
    // Declared first: the server's threads still read it while the server stops.
    std::atomic<bool> stop{false};
    testing::TlsTestServer server;
    server.routes().Get("/hang", [&stop](const httplib::Request&, httplib::Response& res) {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        res.set_content("late", "text/plain");
    });
    server.routes().Get("/trickle", [&stop](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&stop](std::size_t, httplib::DataSink& sink) {
            if (stop) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("x", 1);
        });
    });
    server.start();

    struct Case {
        const char* path;
        std::string_view text;
    };
    for (const Case& c : {Case{"/hang", http::NOT_ANSWERING_TEXT}, Case{"/trickle", http::TOO_SLOW_TEXT}}) {
        http::HttpsSession session;
        http::HttpRequest request;
        request.url = server.base_url() + c.path;
        request.ca_file = server.ca_file();
        request.connect_timeout = std::chrono::seconds(60);
        request.read_timeout = std::chrono::seconds(60);
        request.slow_transfer_window = std::chrono::seconds(2);
        const auto started = std::chrono::steady_clock::now();
        try {
            (void)session.perform(request);
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const http::UrlError& failure) {
            const auto* timeout = http::find_cause<core::TimeoutError>(failure);
            ASSERT_NE(timeout, nullptr) << c.path << ": " << failure.what();
            const std::string text = timeout->what();
            EXPECT_EQ(text.rfind(c.text, 0), 0U) << text;
            EXPECT_NE(text.find("timed out"), std::string::npos) << text;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8)) << c.path;
    }
    stop = true;
}

}  // namespace
}  // namespace tav::providers::dukascopy
