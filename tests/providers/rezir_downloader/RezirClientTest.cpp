// The Rezir service client: delta decoding, instrument codes, the retry rule
// and pacing, and the request loop against the loopback Rezir fake (paths,
// headers, keep-alive, retries, redirects, certificates, time-outs and a close
// from another thread while a request is in flight).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "core/Errors.hpp"
#include "core/FailureKinds.hpp"
#include "providers/http/HttpErrors.hpp"
#include "providers/rezir_downloader/RezirServices.hpp"
#include "providers/support/RezirTestServer.hpp"

namespace tav::providers::rezir {
namespace {

using namespace std::chrono;
using testing::RezirScriptedAnswer;
using testing::RezirTestServer;

constexpr long long T = 1'709'647'200'000;  // 2024-03-05 14:00 UTC in milliseconds

core::UtcTime ms(long long value) { return core::UtcTime{milliseconds{value}}; }

TEST(RezirDecoderTest, TicksFollowTheDeltasAndRoundToTheStep) {
    ResponseDecoder decoder;
    const auto ticks = decoder.decode_ticks(core::parse_json(
        R"({"timestamp":1709647200000,"bid":1.08,"ask":1.0801,"multiplier":0.00001,"times":[0,250],
            "bids":[0,3],"asks":[0,-1],"bidVolumes":[1.5,2],"askVolumes":[0.25,1]})"));
    ASSERT_EQ(ticks.size(), 2U);
    EXPECT_EQ(ticks.time[0], ms(T));
    EXPECT_EQ(ticks.time[1], ms(T + 250));
    EXPECT_EQ(ticks.bid[0], 1.08);
    EXPECT_EQ(ticks.bid[1], 1.08003);  // the double nearest 108003 x 0.00001, not 1.08 + 3 x 0.00001
    EXPECT_EQ(ticks.ask[1], 1.08009);
    EXPECT_DOUBLE_EQ(ticks.mid[1], (1.08003 + 1.08009) / 2);
    EXPECT_EQ(ticks.bid_volume, (std::vector<double>{1.5, 2.0}));  // volumes are absolute, never scaled here
    EXPECT_EQ(ticks.volume, (std::vector<double>{1.75, 3.0}));

    // Without a multiplier the step and rounding factor are 1.
    const auto whole = decoder.decode_ticks(core::parse_json(
        R"({"timestamp":0,"bid":5,"ask":6,"times":[0,1],"bids":[1,2],"asks":[0,0.4],"bidVolumes":[0,0],"askVolumes":[0,0]})"));
    EXPECT_EQ(whole.bid, (std::vector<double>{6.0, 8.0}));
    EXPECT_EQ(whole.ask, (std::vector<double>{6.0, 6.0}));
}

TEST(RezirDecoderTest, RoundingFactorOfEachStep) {
    const std::vector<std::pair<double, double>> cases{
        {0.00001, 100000.0}, {0.001, 1000.0}, {1.0, 1.0}, {10.0, 1.0}, {0.00005, 100000.0}, {0.0, 1.0}};
    for (const auto& [step, factor] : cases) {
        EXPECT_EQ(rounding_factor(step), factor) << step;
    }
}

TEST(RezirDecoderTest, CandlesUseTheShiftAndScaleVolumes) {
    ResponseDecoder decoder;
    const auto candles = decoder.decode_candles(core::parse_json(
        R"({"timestamp":1709647200000,"shift":60000,"open":1.1,"high":1.2,"low":1.0,"close":1.15,"multiplier":0.01,
            "times":[0,1,1],"opens":[0,1,1],"highs":[0,0,0],"lows":[0,0,0],"closes":[0,-1,0],"volumes":[1.5,0,2]})"));
    ASSERT_EQ(candles.size(), 3U);
    EXPECT_EQ(candles.time[1] - candles.time[0], minutes{1});
    EXPECT_EQ(candles.time[2] - candles.time[1], minutes{1});
    EXPECT_EQ(candles.open[2], 1.12);
    EXPECT_EQ(candles.close[1], 1.14);
    EXPECT_EQ(candles.volume, (std::vector<double>{1500000.0, 0.0, 2000000.0}));
    // A missing or zero shift counts as 1 millisecond.
    const auto unshifted = decoder.decode_candles(core::parse_json(
        R"({"timestamp":10,"shift":0,"times":[0,5],"opens":[0,0],"highs":[0,0],"lows":[0,0],"closes":[0,0],"volumes":[0,0]})"));
    EXPECT_EQ(unshifted.time[1], ms(15));
}

TEST(RezirDecoderTest, UnequalArraysFailAndAnEmptyTimesListIsEmpty) {
    ResponseDecoder decoder;
    try {
        (void)decoder.decode_ticks(core::parse_json(
            R"({"times":[0,1],"bids":[0],"asks":[0,0],"bidVolumes":[0,0],"askVolumes":[0,0]})"));
        FAIL() << "short bids were accepted";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "REZIR tick history arrays are inconsistent.");
    }
    try {
        (void)decoder.decode_candles(core::parse_json(R"({"times":[0],"opens":[0]})"));
        FAIL() << "short candle lists were accepted";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "REZIR candle history arrays are inconsistent.");
    }
    EXPECT_TRUE(decoder.decode_ticks(core::parse_json(R"({"times":[],"bids":[1,2,3]})")).empty());
    EXPECT_TRUE(decoder.decode_ticks(core::Json::object()).empty());
}

// Times beyond the calendar, or sums that would overflow, are refused rather
// than wrapped into garbage times; so are prices that stop being finite.
TEST(RezirDecoderTest, TimesAndPricesOutOfRangeAreRefused) {
    ResponseDecoder decoder;
    const auto candles = [](const std::string& timestamp, const std::string& shift, const std::string& times) {
        return core::parse_json(R"({"timestamp":)" + timestamp + R"(,"shift":)" + shift + R"(,"times":[)" + times +
                                R"(],"opens":[0,0],"highs":[0,0],"lows":[0,0],"closes":[0,0],"volumes":[0,0]})");
    };
    const struct {
        const char* name;
        core::Json payload;
    } cases[] = {
        {"start beyond 9999", candles("253402300800000", "1", "0,0")},
        {"start before year 1", candles("-62135596800001", "1", "0,0")},
        {"start as a huge double", candles("1e300", "1", "0,0")},
        {"start as the largest integer", candles("9223372036854775807", "1", "0,0")},
        {"start unsigned beyond int64", candles("18446744073709551615", "1", "0,0")},
        {"shift times delta overflows", candles("0", "9000000000000000", "0,9000000000000000")},
        {"sum overflows", candles("1709647200000", "1", "9000000000000000,9000000000000000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)decoder.decode_candles(c.payload);
            ADD_FAILURE() << "accepted";
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), "REZIR history times are out of range.");
        }
    }
    try {
        (void)decoder.decode_ticks(core::parse_json(
            R"({"timestamp":0,"bid":1e308,"ask":1,"times":[0,1],"bids":[1e308,1e308],"asks":[0,0],"bidVolumes":[0,0],"askVolumes":[0,0]})"));
        ADD_FAILURE() << "an infinite bid was accepted";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "REZIR history prices are out of range.");
    }
    EXPECT_EQ(decoder.decode_candles(candles("253402300799000", "1", "0,999")).time[1],
              ms(253'402'300'799'999));
}

// Negative or absurd prices and volumes, and instrument details no cast could
// hold, are refused with the answer's own message instead of flowing on.
TEST(RezirDecoderTest, PricesVolumesAndInstrumentDetailsOutOfRangeAreRefused) {
    ResponseDecoder decoder;
    const auto ticks = [](const std::string& bid, const std::string& bids, const std::string& volumes) {
        return core::parse_json(R"({"timestamp":0,"bid":)" + bid + R"(,"ask":1,"times":[0,1],"bids":[)" + bids +
                                R"(],"asks":[0,0],"bidVolumes":[)" + volumes + R"(],"askVolumes":[0,0]})");
    };
    const auto candles = [](const std::string& volumes) {
        return core::parse_json(R"({"timestamp":0,"open":1,"high":1,"low":1,"close":1,"times":[0,1],"opens":[0,0],)"
                                R"("highs":[0,0],"lows":[0,0],"closes":[0,0],"volumes":[)" + volumes + "]}");
    };
    const auto instrument = [](const std::string& member) {
        return core::parse_json(R"({"code":"EUR-USD",)" + member + "}");
    };
    const auto prices = "REZIR history prices are out of range.";
    const auto volumes = "REZIR history volumes are out of range.";
    const auto details = "REZIR instrument details are out of range.";
    const struct {
        const char* name;
        std::function<void()> decode;
        const char* message;
    } cases[] = {
        {"negative base bid", [&] { (void)decoder.decode_ticks(ticks("-1.1", "0,0", "0,0")); }, prices},
        {"delta below zero", [&] { (void)decoder.decode_ticks(ticks("1.1", "0,-2", "0,0")); }, prices},
        {"absurd bid", [&] { (void)decoder.decode_ticks(ticks("1e13", "0,0", "0,0")); }, prices},
        {"negative candle volume", [&] { (void)decoder.decode_candles(candles("0,-0.5")); }, volumes},
        {"unsigned volume beyond int64", [&] { (void)decoder.decode_ticks(ticks("1.1", "0,0", "0,18446744073709551615")); },
         volumes},
        {"candle volume absurd once scaled", [&] { (void)decoder.decode_candles(candles("0,1e13")); }, volumes},
        {"price scale beyond int", [&] { (void)rezir_instrument_from_json(instrument(R"("priceScale":1e300)"), "X"); },
         details},
        {"fractional price scale", [&] { (void)rezir_instrument_from_json(instrument(R"("priceScale":2.5)"), "X"); },
         details},
        {"negative pip value", [&] { (void)rezir_instrument_from_json(instrument(R"("pipValue":-0.0001)"), "X"); },
         details},
        {"first history time beyond 9999",
         [&] { (void)rezir_instrument_from_json(instrument(R"("histories":[{"period":"TICK","from":1e300}])"), "X"); },
         details},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.decode();
            ADD_FAILURE() << "accepted";
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(decoder.decode_candles(candles("0,2.5")).volume[1], 2'500'000.0);
    // A negative side volume is left to the tick hour's adapter and its own message.
    EXPECT_EQ(decoder.decode_ticks(ticks("1.1", "0,0", "0,-0.5")).bid_volume[1], -0.5);
    const RezirInstrument usual = rezir_instrument_from_json(
        instrument(R"("pipValue":0.0001,"priceScale":5,"histories":[{"period":"TICK","from":1262304000000}])"), "X");
    EXPECT_EQ(usual.price_scale, 5);
    EXPECT_EQ(usual.histories.at("TICK"), 1'262'304'000'000);
}

TEST(RezirInstrumentCodeTest, SymbolsMapToServiceCodes) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"eur/usd", "EUR-USD"}, {"EUR_USD", "EUR-USD"},  {"eurusd", "EUR-USD"},         {" eur usd ", "EUR-USD"},
        {"gold", "XAU-USD"},    {"SILVER", "XAG-USD"},   {"XAUUSD", "XAU-USD"},         {"EUR-USD", "EUR-USD"},
        {"USA500IDXUSD", "USA500IDXUSD"}, {"DEUIDXEUR", "DEUIDXEUR"}, {"EUR1SD", "EUR1SD"}};
    for (const auto& [symbol, code] : cases) {
        EXPECT_EQ(normalize_rezir_instrument(symbol), code) << symbol;
    }
}

TEST(RezirRequestControlsTest, RetryPolicyClampsAndDoublesItsDelay) {
    const RetryPolicy defaults;
    const core::ValueError any("x");
    EXPECT_TRUE(defaults.should_retry(1, any));
    EXPECT_TRUE(defaults.should_retry(2, any));
    EXPECT_FALSE(defaults.should_retry(3, any));
    EXPECT_DOUBLE_EQ(defaults.delay_seconds(1), 0.35);
    EXPECT_DOUBLE_EQ(defaults.delay_seconds(2), 0.7);
    EXPECT_DOUBLE_EQ(defaults.delay_seconds(0), 0.35);
    EXPECT_DOUBLE_EQ(defaults.delay_seconds(10), 4.0);
    const RetryPolicy clamped(0, -1.0, 0.5);
    EXPECT_EQ(clamped.max_attempts(), 1);
    EXPECT_EQ(clamped.base_delay_seconds(), 0.0);
    EXPECT_EQ(clamped.max_delay_seconds(), 0.5);
    EXPECT_EQ(RetryPolicy(3, 2.0, 1.0).max_delay_seconds(), 2.0);
}

TEST(RezirRequestControlsTest, CacheEntriesExpire) {
    double now = 0.0;
    MetadataCache cache([&] { return now; });
    cache.set("a", 1, 10.0);
    cache.set("b", 2, -5.0);  // counts as 0: gone at once
    EXPECT_EQ(std::any_cast<int>(*cache.get("a")), 1);
    EXPECT_FALSE(cache.get("b"));
    now = 10.0;
    EXPECT_FALSE(cache.get("a"));
    EXPECT_FALSE(cache.get("missing"));
}

TEST(RezirRequestControlsThreads, PacingSpacesRequestsOfAllThreads) {
    RateLimiter limiter(4.0);
    std::mutex mutex;
    std::vector<double> starts;
    const auto begin = steady_clock::now();
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 2; ++i) {
                    limiter.wait();
                    std::lock_guard lock(mutex);
                    starts.push_back(duration<double>(steady_clock::now() - begin).count());
                }
            });
        }
    }
    std::sort(starts.begin(), starts.end());
    ASSERT_EQ(starts.size(), 8U);
    // Never ahead of its slot; behind it only by the time a busy machine takes to wake a thread.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_GE(starts[i], 0.25 * static_cast<double>(i) - 0.02) << i;
        EXPECT_LE(starts[i], 0.25 * static_cast<double>(i) + 0.06) << i;
    }
    // No pacing at all without a rate.
    RateLimiter unpaced(std::nullopt);
    const auto t0 = steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        unpaced.wait();
    }
    EXPECT_LT(steady_clock::now() - t0, milliseconds{20});
}

TEST(RezirErrorChainTest, StatusAndTimeOutAreFoundDeepInTheChain) {
    const auto timeout = std::make_exception_ptr(core::TimeoutError("The read operation timed out"));
    const auto inner = std::make_exception_ptr(http::UrlError("The read operation timed out", timeout));
    const auto outer = std::make_exception_ptr(http::UrlError("wrapped", inner));
    const RezirBackendUnavailable deep("REZIR request failed for /x: wrapped", outer);
    EXPECT_TRUE(is_timeout_error(deep));
    EXPECT_FALSE(http_status_code(deep));
    EXPECT_EQ(error_kind_name(deep), "RezirBackendUnavailable");

    const auto status = std::make_exception_ptr(http::HttpError("/x", 503, "Service Unavailable", {}, ""));
    const RezirBackendUnavailable unavailable("y", std::make_exception_ptr(http::UrlError("HTTP Error 503", status)));
    EXPECT_EQ(http_status_code(unavailable), 503);
    EXPECT_FALSE(is_timeout_error(unavailable));
}

class RezirClientTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }
    void TearDown() override { server.stop(); }

    //! A service that keeps every event and backs off 10 ms between attempts.
    TickService service(RezirHttpSession& session) {
        return TickService(session, ResponseDecoder{}, RetryPolicy(3, 0.01, 0.02), nullptr,
                           [this](const core::Json& event) {
                               std::lock_guard lock(mutex);
                               events.push_back(event);
                           });
    }
    static RezirChunkJob job(const std::string& path) {
        RezirChunkJob j;
        j.interval = "tick";
        j.path = path;
        j.cache_key = path;
        return j;
    }
    [[nodiscard]] std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) {
            out.push_back(r.path);
        }
        return out;
    }
    [[nodiscard]] std::set<int> client_ports() const {
        std::set<int> out;
        for (const auto& r : server.requests()) {
            out.insert(r.client_port);
        }
        return out;
    }

    RezirTestServer server;
    std::mutex mutex;
    std::vector<core::Json> events;
};

TEST_F(RezirClientTest, BasesWithSlashOrV1SendTheSamePathsAndHeaders) {
    server.script("/instruments/EUR-USD", {{200, R"({"code":"EUR-USD","name":"EUR/USD","pipValue":0.0001,
        "priceScale":5,"histories":[{"period":"TICK","from":1},{"period":"WEEK","from":2},{"period":"TICK","from":3},
        {"period":"DAY"}]})"}});
    server.script("/instruments", {{200, R"([{"code":"EUR-USD"}])"}});
    for (const std::string& base : {server.base_url() + "/", server.base_url() + "/v1", server.base_url() + "/v1/"}) {
        RezirHttpSession session(base, 5.0, server.ca_file());
        EXPECT_EQ(session.base_url(), server.base_url() + "/v1");
        InstrumentService instruments(session);
        const auto record = instruments.instrument("eur/usd");
        EXPECT_EQ(record.code, "EUR-USD");
        EXPECT_EQ(record.price_scale, 5);
        EXPECT_EQ(record.default_timezone, "UTC");
        EXPECT_EQ(record.histories, (std::map<std::string, long long>{{"TICK", 3}}));
        (void)instruments.instrument("EURUSD");  // cached
        EXPECT_TRUE(instruments.instruments().is_array());
        (void)instruments.instruments();
    }
    EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/instruments/EUR-USD", "/v1/instruments",
                                                 "/v1/instruments/EUR-USD", "/v1/instruments",
                                                 "/v1/instruments/EUR-USD", "/v1/instruments"}));
    const auto headers = server.requests().front().headers;
    EXPECT_EQ(headers.find("Accept")->second, "application/json");
    EXPECT_EQ(headers.find("Connection")->second, "keep-alive");
    EXPECT_EQ(headers.find("User-Agent")->second, "Orvanta Simulator RezirDownloader");
    EXPECT_EQ(client_ports().size(), 3U);  // one keep-alive connection per session

    RezirHttpSession session(server.base_url(), 5.0, server.ca_file());
    EXPECT_EQ(session.get_json("/instruments", {{"a", "b c"}}).first.size(), 1U);
    EXPECT_EQ(server.requests().back().path, "/v1/instruments");
}

TEST_F(RezirClientTest, AHopeless404IsTriedThreeTimesAndKeepsItsStatus) {
    RezirHttpSession session(server.base_url(), 5.0, server.ca_file());
    auto ticks = service(session);
    const std::string path = "/ticks/EUR-USD/2024/3/5/14";
    try {
        (void)ticks.fetch(job(path));
        FAIL() << "a 404 hour succeeded";
    } catch (const RezirBackendUnavailable& e) {
        EXPECT_STREQ(e.what(), "REZIR request failed for /ticks/EUR-USD/2024/3/5/14: HTTP Error 404: Not Found");
        EXPECT_EQ(http_status_code(e), 404);
        EXPECT_FALSE(is_timeout_error(e));
    }
    EXPECT_EQ(server.attempts(path), 3);
    ASSERT_EQ(events.size(), 6U);
    const std::vector<std::string> kinds{"request_started", "request_completed"};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], kinds[i % 2]);
        EXPECT_EQ(events[i]["attempt"], static_cast<int>(i / 2) + 1);
        EXPECT_EQ(events[i]["path"], path);
    }
    const auto& failed = events[5];
    EXPECT_EQ(failed["status"], "failed");
    EXPECT_EQ(failed["status_code"], 404);
    EXPECT_EQ(failed["timeout"], false);
    EXPECT_EQ(failed["bytes"], 0);
    EXPECT_EQ(failed["error"], "URLError: HTTP Error 404: Not Found");
    EXPECT_EQ(failed["started_at"].get<std::string>().size(), 29U);  // "2024-03-05T14:00:00.123+00:00"
    // Never the address, its port or host in a message.
    for (const auto& event : events) {
        EXPECT_EQ(core::dump_json(event).find(std::to_string(server.port())), std::string::npos);
    }
}

TEST_F(RezirClientTest, InvalidJsonAndServerClosesAreRetriedOnFreshConnections) {
    const std::string path = "/ticks/EUR-USD/2024/3/5/14";
    const std::string body = testing::encode_rezir_ticks({{T, 1.08, 1.0801}, {T + 250, 1.08003, 1.0801}});
    server.script(path, {{200, "{not json"}, {200, body, 0, true}, {200, body}});
    RezirHttpSession session(server.base_url(), 5.0, server.ca_file());
    auto ticks = service(session);
    const auto first = ticks.fetch(job(path));
    EXPECT_EQ(first.attempt, 2);
    EXPECT_EQ(first.bytes, static_cast<long long>(body.size()));
    EXPECT_EQ(first.ticks.bid[1], 1.08003);
    EXPECT_EQ(events[1]["status"], "failed");
    EXPECT_EQ(events[1]["status_code"], nullptr);
    EXPECT_EQ(events[3]["status"], "success");
    EXPECT_EQ(events[3]["bytes"], static_cast<long long>(body.size()));
    // The answer said "Connection: close": the next request opens a new connection ...
    EXPECT_EQ(session.open_connections(), 0U);
    (void)ticks.fetch(job(path));
    (void)ticks.fetch(job(path));
    // ... which is then kept for the request after it.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_EQ(requests[0].client_port, requests[1].client_port);  // a bad body leaves the connection sound
    EXPECT_NE(requests[1].client_port, requests[2].client_port);  // closed by the server
    EXPECT_EQ(requests[2].client_port, requests[3].client_port);  // kept alive
}

TEST_F(RezirClientTest, RedirectsFailAndAreNeverFollowed) {
    server.script("/instruments", {{302, "", 0, false, server.base_url() + "/v1/elsewhere"}});
    RezirHttpSession session(server.base_url(), 5.0, server.ca_file());
    try {
        (void)session.get_bytes("/instruments");
        FAIL() << "a redirect was accepted";
    } catch (const http::UrlError& e) {
        EXPECT_EQ(http_status_code(e), 302);
    }
    EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/instruments"}));
}

TEST_F(RezirClientTest, CertificatesAreAlwaysCheckedAndOnlyHttpsIsSpoken) {
    server.script("/instruments", {{200, "[]"}});
    RezirHttpSession untrusted(server.base_url(), 5.0);  // the system store does not know the test CA
    EXPECT_THROW((void)untrusted.get_bytes("/instruments"), http::UrlError);
    EXPECT_TRUE(server.requests().empty());

    RezirHttpSession plain("http://user:secret@127.0.0.1:1", 5.0);
    try {
        (void)plain.get_bytes("/ticks/x", {{"token", "abc"}});
        FAIL() << "plain http was used";
    } catch (const http::UrlError& e) {
        EXPECT_STREQ(e.what(), "Unsupported Rezir URL: http://127.0.0.1:1/v1/ticks/x");
    }
}

TEST_F(RezirClientTest, ATimeOutIsFlaggedInTheEvent) {
    const std::string path = "/ticks/EUR-USD/2024/3/5/14";
    server.script(path, {{200, "{}", 3000}, {200, "{}"}});
    RezirHttpSession session(server.base_url(), 1.0, server.ca_file());
    auto ticks = service(session);
    const auto fetched = ticks.fetch(job(path));
    EXPECT_EQ(fetched.attempt, 2);
    EXPECT_TRUE(fetched.ticks.empty());
    EXPECT_EQ(events[1]["timeout"], true);
    EXPECT_EQ(events[1]["status_code"], nullptr);
}

TEST_F(RezirClientTest, ThreadsCloseAbortsARequestInFlightAndTheRetryReconnects) {
    const std::string path = "/ticks/EUR-USD/2024/3/5/14";
    server.script(path, {{200, "{}", 4000}, {200, "{}"}});
    RezirHttpSession session(server.base_url(), 10.0, server.ca_file());
    auto ticks = service(session);
    const auto started = steady_clock::now();
    std::jthread closer([&] {
        std::this_thread::sleep_for(milliseconds{300});
        session.close();
    });
    const auto fetched = ticks.fetch(job(path));
    EXPECT_EQ(fetched.attempt, 2);
    EXPECT_LT(steady_clock::now() - started, milliseconds{3000});
    EXPECT_EQ(events[1]["status"], "failed");
    EXPECT_EQ(session.open_connections(), 1U);  // the retry's fresh connection
    session.close();
    EXPECT_EQ(session.open_connections(), 0U);
}

}  // namespace
}  // namespace tav::providers::rezir
