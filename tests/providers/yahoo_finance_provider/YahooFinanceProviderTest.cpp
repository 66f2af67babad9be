// The Yahoo Finance provider: ticker mapping, request checks, table
// normalisation, failure mapping, and windows fetched from a loopback fake of
// the chart service through the download runtime.

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "core/FailureKinds.hpp"
#include "providers/http/HttpErrors.hpp"
#include "providers/provider_runtime/ProviderFailureCategory.hpp"
#include "providers/provider_runtime/ProviderRuntime.hpp"
#include "providers/support/YahooChartTestServer.hpp"
#include "providers/yahoo_finance_provider/YahooChartTransport.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceErrors.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceProvider.hpp"
#include "providers/yahoo_finance_provider/YahooTableNormalizer.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers::yahoo {
namespace {

using namespace std::chrono;
using storage::RecordTimestamp;

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

//! 09:15 IST on a January 2025 day (the 6th is a Monday).
RecordTimestamp ist_open(unsigned day, int plus_minutes = 0) {
    return RecordTimestamp::aware(sys_days{year{2025} / January / day} + hours{3} + minutes{45 + plus_minutes});
}

RecordTimestamp later(RecordTimestamp time, days span) { return RecordTimestamp::aware(time.utc() + span); }

storage::HistoricalDataRequest request(RecordTimestamp start, RecordTimestamp end, std::string timeframe = "M5",
                                       std::string symbol = "RELIANCE", storage::ExchangeIdValue exchange = "nse",
                                       storage::RecordTypeValue type = "ohlcv", storage::MetadataMap options = {}) {
    return storage::HistoricalDataRequest("yahoo_finance", symbol, symbol, core::MarketId::NSE, std::move(exchange),
                                          std::move(type), start, end, std::move(timeframe), std::nullopt,
                                          std::move(options));
}

//! Answers each download with `answer` and remembers the call.
class FakeTransport : public YahooFinanceTransport {
public:
    std::function<std::optional<YahooChartTable>()> answer = [] { return std::nullopt; };
    std::string symbol;
    std::string interval;
    double timeout = 0.0;
    bool auto_adjust = true;
    bool actions = false;
    int calls = 0;

    std::optional<YahooChartTable> download(const std::string& s, RecordTimestamp, RecordTimestamp,
                                            const std::string& i, bool adjust, bool act, double t) override {
        ++calls;
        symbol = s;
        interval = i;
        auto_adjust = adjust;
        actions = act;
        timeout = t;
        return answer();
    }
};

struct Harness {
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    YahooFinanceProvider provider{transport};
    core::CancellationFlag token;

    HistoricalDataResult download(const storage::HistoricalDataRequest& r) {
        const HistoricalDataPlan plan{.request = r};
        const HistoricalDataPlanWindow window{
            .start_datetime = r.start_datetime(), .end_datetime = r.end_datetime(), .window_id = "w1", .sequence = 3};
        return provider.download_historical_data_window(plan, window, {}, token);
    }
};

//! A time-indexed table of (open, high, low, close, volume) rows.
YahooChartTable table_of(const std::vector<std::pair<RecordTimestamp, std::array<double, 5>>>& rows) {
    YahooChartTable table;
    table.column_labels = {{"Open"}, {"High"}, {"Low"}, {"Close"}, {"Volume"}};
    table.columns.resize(5);
    table.index.emplace();
    for (const auto& [time, values] : rows) {
        table.index->push_back(time);
        for (std::size_t c = 0; c < 5; ++c) {
            table.columns[c].push_back(std::isnan(values[c]) ? core::Json(nullptr) : core::Json(values[c]));
        }
    }
    return table;
}

// A bar time far outside the calendar would overflow on its way to
// microseconds and come out as some other time: the answer is refused.
TEST(YahooFinanceProvider, ChartAnswersWithBarTimesOutOfRangeAreRefused) {
    const auto answer = [](const std::string& time) {
        return core::parse_json(R"({"chart":{"result":[{"timestamp":[)" + time +
                                R"(],"indicators":{"quote":[{"open":[1],"high":[1],"low":[1],"close":[1],"volume":[1]}]}}]}})");
    };
    const std::int64_t no_limit = std::numeric_limits<std::int64_t>::max();
    for (const char* time : {"9223372036854775807", "-9223372036854775808", "18446744073709551615", "253402300800",
                             "-62135596801", "9300000000000"}) {
        SCOPED_TRACE(time);
        try {
            (void)chart_table_from_json(answer(time), false, no_limit);
            ADD_FAILURE() << "accepted";
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), "Yahoo chart answer has a bar time out of range.");
        }
    }
    const auto table = chart_table_from_json(answer("1704153600"), false, no_limit);
    ASSERT_TRUE(table.has_value());
    ASSERT_TRUE(table->index->at(0).has_value());
    EXPECT_EQ(table->index->at(0)->utc(), core::UtcTime{seconds{1704153600}});
}

TEST(YahooFinanceProvider, TickersCarryTheExchangeSuffix) {
    EXPECT_EQ(map_symbol("reliance", "nse"), "RELIANCE.NS");
    EXPECT_EQ(map_symbol(" RELIANCE ", core::ExchangeId::BSE), "RELIANCE.BO");
    EXPECT_EQ(map_symbol("RELIANCE.NS", "nse"), "RELIANCE.NS");
    EXPECT_EQ(test_support::message_of<YahooInvalidSymbol>([] { (void)map_symbol("RELIANCE.BO", "nse"); }),
              "Yahoo symbol suffix .BO does not match selected exchange NSE.");
    EXPECT_EQ(test_support::message_of<YahooInvalidSymbol>([] { (void)map_symbol("  ", "bse"); }),
              "A Yahoo source symbol is required.");
    for (const storage::ExchangeIdValue& other : {storage::ExchangeIdValue("NSE"), storage::ExchangeIdValue("nasdaq")}) {
        try {
            (void)map_symbol("RELIANCE", other);
            ADD_FAILURE() << other.text();
        } catch (const YahooUnsupportedRequest& error) {
            EXPECT_STREQ(error.what(), "Yahoo Finance experimental provider supports NSE and BSE only.");
            EXPECT_EQ(error.category(), "unsupported_market");
        }
    }
}

TEST(YahooFinanceProvider, SearchAndResolutionMapDirectly) {
    Harness h;
    auto& p = h.provider;
    EXPECT_TRUE(p.search_symbols({.query = " ", .exchange_id = storage::ExchangeIdValue("nse")}).empty());
    EXPECT_TRUE(p.search_symbols({.query = "RELIANCE"}).empty());
    const auto hits = p.search_symbols({.query = "reliance", .exchange_id = storage::ExchangeIdValue("bse")});
    ASSERT_EQ(hits.size(), 1U);
    EXPECT_DOUBLE_EQ(hits[0].confidence, 0.8);
    EXPECT_EQ(hits[0].provider_symbol.provider_symbol, "RELIANCE.BO");
    EXPECT_EQ(hits[0].provider_symbol.canonical_symbol_id, "RELIANCE");
    EXPECT_EQ(hits[0].provider_symbol.market_id, core::MarketId::BSE);
    EXPECT_EQ(hits[0].provider_symbol.aliases, std::vector<std::string>{"RELIANCE"});
    EXPECT_EQ(hits[0].provider_symbol.metadata.at("authoritative"), false);
    EXPECT_EQ(hits[0].warnings,
              std::vector<std::string>{"Direct Yahoo ticker mapping is not an authoritative Instrument Master lookup."});
    EXPECT_THROW((void)p.search_symbols({.query = "TCS.NS", .exchange_id = storage::ExchangeIdValue("bse")}),
                 YahooInvalidSymbol);

    instruments::CanonicalSymbol tcs{.symbol_id = "TCS", .metadata = {}, .provider_mappings = {}};
    tcs.metadata.exchange_id = core::ExchangeId::NSE;
    tcs.metadata.currency = "INR";
    const auto resolved = p.resolve_symbol(tcs);
    ASSERT_TRUE(resolved.resolved);
    EXPECT_EQ(resolved.provider_symbol->provider_symbol, "TCS.NS");
    EXPECT_EQ(resolved.provider_symbol->currency, "INR");
    tcs.metadata.exchange_id = core::ExchangeId::NYSE;
    const auto refused = p.resolve_symbol(tcs);
    EXPECT_FALSE(refused.resolved);
    EXPECT_EQ(refused.errors, std::vector<std::string>{"Yahoo Finance experimental provider supports NSE and BSE only."});
}

TEST(YahooFinanceProvider, WindowRequestsAreCheckedBeforeAnyDownload) {
    const struct {
        storage::HistoricalDataRequest request;
        const char* message;  //!< empty: accepted
        const char* category;
    } cases[] = {
        {request(ist_open(1), later(ist_open(1), days{31}), "M1"), "Yahoo M1 requests are limited to 30 days.",
         "unsupported_range"},
        {request(ist_open(6), later(ist_open(6), days{30}), "M1"), "", ""},
        {request(ist_open(6), later(ist_open(6), days{3650}), "D1"), "", ""},
        {request(ist_open(6), ist_open(7), "m5"), "", ""},
        {request(ist_open(6), ist_open(7), "H4"), "Yahoo Finance does not support timeframe 'H4'.",
         "unsupported_interval"},
        {request(ist_open(6), ist_open(6), "M5"), "Yahoo Finance date range must be positive.", "unsupported_range"},
        {request(ist_open(6), ist_open(7), "M5", "RELIANCE", "nse", "tick"),
         "Yahoo Finance experimental provider supports historical OHLCV only.", "unsupported_data_type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.timeframe());
        Harness h;
        h.transport->answer = [] {
            return table_of({{ist_open(6), {100, 101, 99, 100.5, 10}}});
        };
        if (std::string_view(c.message).empty()) {
            EXPECT_NO_THROW((void)h.download(c.request));
            EXPECT_EQ(h.transport->calls, 1);
            continue;
        }
        try {
            (void)h.download(c.request);
            ADD_FAILURE() << "accepted";
        } catch (const YahooUnsupportedRequest& error) {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(error.category(), c.category);
            EXPECT_EQ(provider_failure_category(error), c.category);
        }
        EXPECT_EQ(h.transport->calls, 0);
    }
}

TEST(YahooFinanceProvider, EmptyWindowsSucceedOnlyOverWeekends) {
    Harness h;
    // Saturday 4 and Sunday 5 January 2025 in Indian time.
    const auto weekend = request(RecordTimestamp::naive(local_days{year{2025} / January / 4} + hours{9}),
                                 RecordTimestamp::naive(local_days{year{2025} / January / 5} + hours{15}));
    const auto result = h.download(weekend);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.dataset->record_count(), 0U);
    EXPECT_EQ(result.statistics.record_count, 0);

    try {
        (void)h.download(request(ist_open(6), ist_open(6, 375)));
        ADD_FAILURE();
    } catch (const YahooEmptyResponse& error) {
        EXPECT_STREQ(error.what(),
                     "Yahoo Finance returned no candles. The symbol, interval, range, or provider availability may "
                     "be invalid.");
        EXPECT_EQ(error.category(), "empty_response");
    }
    // A time-out of 0 or none is 20 s; the call asks for raw prices with corporate actions.
    EXPECT_DOUBLE_EQ(h.transport->timeout, 20.0);
    EXPECT_FALSE(h.transport->auto_adjust);
    EXPECT_TRUE(h.transport->actions);
    EXPECT_EQ(h.transport->interval, "5m");
    (void)h.download(request(ist_open(4), ist_open(5), "M5", "RELIANCE", "nse", "ohlc", {{"timeout_seconds", 0}}));
    EXPECT_DOUBLE_EQ(h.transport->timeout, 20.0);
    (void)h.download(request(ist_open(4), ist_open(5), "M5", "RELIANCE", "nse", "ohlc", {{"timeout_seconds", 7.5}}));
    EXPECT_DOUBLE_EQ(h.transport->timeout, 7.5);
}

TEST(YahooFinanceProvider, TablesAreNormalisedRowByRow) {
    Harness h;
    // Two-level labels, times in a "Date" column without zone (Indian wall clock).
    h.transport->answer = [] {
        YahooChartTable table;
        table.column_labels = {{"Date", ""}, {"Open", "RELIANCE.NS"}, {"High", "RELIANCE.NS"},
                               {"Low", "RELIANCE.NS"}, {"Close", "RELIANCE.NS"}, {"Volume", "RELIANCE.NS"},
                               {"", "Adj Close"}, {"Stock_Splits", "RELIANCE.NS"}};
        table.columns = {
            {"2025-01-06 09:20:00", "2025-01-06 09:15:00", "2025-01-06 09:25:00", "2025-01-06 09:30:00",
             "2025-01-06 09:20:00", "not a time"},
            {101.0, 100.0, 102.0, 103.0, 101.0, 1.0},
            {102.0, 101.0, 103.0, 103.0, 102.0, 1.0},
            {100.0, 99.0, 101.0, 102.0, 100.0, 1.0},
            {101.5, 100.5, NAN_VALUE, 104.0, 101.5, 1.0},  // NaN close; a high below the close
            {"5", 7.0, 1.0, 1.0, "5", 1.0},
            {101.4, 100.4, 1.0, 1.0, 101.4, 1.0},
            {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        };
        for (auto& cell : table.columns[4]) {
            if (cell.is_number() && std::isnan(cell.get<double>())) {
                cell = nullptr;
            }
        }
        return table;
    };
    const auto result = h.download(request(ist_open(6), ist_open(6, 30)));
    const auto records = result.dataset->ohlc_records();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].timestamp, ist_open(6));
    EXPECT_EQ(records[1].timestamp, ist_open(6, 5));
    EXPECT_EQ(records[1].volume, 5.0);
    EXPECT_EQ(records[0].metadata.map().at("adjusted_close"), 100.4);
    EXPECT_EQ(records[0].metadata.map().at("stock_splits"), 0.0);

    const auto& stats = result.pages.at(0).statistics;
    EXPECT_EQ(stats.at("candles_received"), 6);
    EXPECT_EQ(stats.at("candles_accepted"), 2);
    EXPECT_EQ(stats.at("rows_rejected"), 3);
    EXPECT_EQ(stats.at("duplicates_removed"), 1);
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"Yahoo validation rejected 3 malformed row(s).",
                                                         "Yahoo returned a partial trailing range."}));
    EXPECT_EQ(result.pages[0].page_number, 3);
    EXPECT_EQ(result.request.options().at("window_id"), "w1");

    const auto& meta = result.dataset->metadata();
    EXPECT_EQ(meta.symbol_id, "RELIANCE");
    EXPECT_EQ(meta.timezone_name, "Asia/Kolkata");
    EXPECT_EQ(meta.metadata.at("volume_semantics"), "real_exchange_volume");
    EXPECT_EQ(result.dataset->source_metadata().at("source_symbol"), "RELIANCE.NS");
    EXPECT_EQ(result.metadata.at("provider_maturity"), "experimental");
    EXPECT_EQ(h.provider.diagnostics().metadata.at("requested_end"), "2025-01-06T04:15:00+00:00");
    EXPECT_EQ(h.provider.diagnostics().metadata.at("maturity"), "experimental");

    h.transport->answer = [] {
        return table_of({{ist_open(6), {100, 101, 99, 100, 1}}, {ist_open(6), {100, 101, 99, 100.5, 1}}});
    };
    try {
        (void)h.download(request(ist_open(6), ist_open(6, 30)));
        ADD_FAILURE();
    } catch (const YahooProviderError& error) {
        EXPECT_STREQ(error.what(), "Conflicting Yahoo candles share timestamp 2025-01-06T09:15:00+05:30.");
        EXPECT_EQ(error.category(), "conflicting_duplicate");
    }
    h.transport->answer = [] {
        YahooChartTable table = table_of({{ist_open(6), {1, 1, 1, 1, 1}}});
        table.column_labels[3] = {"Last"};
        return table;
    };
    EXPECT_EQ(test_support::message_of<YahooProviderError>([&] { (void)h.download(request(ist_open(6), ist_open(7))); }),
              "Yahoo response is missing required OHLC columns.");
    h.transport->answer = [] {
        YahooChartTable table = table_of({{ist_open(6), {1, 1, 1, 1, 1}}});
        table.index.reset();
        return table;
    };
    EXPECT_EQ(test_support::message_of<YahooProviderError>([&] { (void)h.download(request(ist_open(6), ist_open(7))); }),
              "Yahoo response does not contain a timestamp index.");
}

// Prices and volumes no market quotes (negative, infinite, absurdly large) make
// their row malformed, counted as such, never a candle.
TEST(YahooFinanceProvider, RowsWithPricesOrVolumesOutOfRangeAreRejected) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::array<double, 5>> bad_rows{
        {-1, 101, -1, 100, 1},        // negative open and low
        {100, inf, 99, 100, 1},       // infinite high
        {100, 2e12, 99, 2e12, 1},     // absurd high and close
        {100, 101, 99, 100, -5},      // negative volume
        {100, 101, 99, 100, 1e19},    // absurd volume
    };
    Harness h;
    h.transport->answer = [&] {
        std::vector<std::pair<RecordTimestamp, std::array<double, 5>>> rows{{ist_open(6), {100, 101, 99, 100, 1}}};
        for (std::size_t i = 0; i < bad_rows.size(); ++i) {
            rows.emplace_back(ist_open(6, 5 * static_cast<int>(i + 1)), bad_rows[i]);
        }
        return table_of(rows);
    };
    const auto result = h.download(request(ist_open(6), ist_open(6, 30)));
    ASSERT_EQ(result.dataset->ohlc_records().size(), 1U);
    EXPECT_EQ(result.dataset->ohlc_records()[0].close, 100.0);
    EXPECT_EQ(result.pages.at(0).statistics.at("rows_rejected"), static_cast<std::int64_t>(bad_rows.size()));
}

TEST(YahooFinanceProvider, TransportFailuresMapByStatusThenText) {
    const struct {
        std::function<void()> raise;
        const char* message;
        const char* category;
        bool status_429;
    } cases[] = {
        {[] { throw core::RuntimeError("Too Many Requests. Rate limited. Try after a while."); },
         "Yahoo Finance temporarily rate limited the request.", "rate_limited", true},
        {[] { throw http::HttpError("https://x/y", 429, "", {}, ""); },
         "Yahoo Finance temporarily rate limited the request.", "rate_limited", true},
        {[] {
             throw http::UrlError("transfer failed", std::make_exception_ptr(core::TimeoutError("no answer")));
         },
         "Yahoo Finance request timed out.", "temporary_network_failure", false},
        {[] { throw core::RuntimeError("read timeout"); }, "Yahoo Finance request timed out.",
         "temporary_network_failure", false},
        {[] { throw http::HttpError("https://x/y", 503, "", {}, ""); }, "Yahoo Finance is currently unavailable.",
         "provider_unavailable", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Harness h;
        h.transport->answer = [&c]() -> std::optional<YahooChartTable> {
            c.raise();
            return std::nullopt;
        };
        try {
            (void)h.download(request(ist_open(6), ist_open(7)));
            ADD_FAILURE();
        } catch (const YahooProviderError& error) {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(provider_failure_category(error), c.category);
            EXPECT_EQ(error.properties().status_code == core::Json(429), c.status_429);
            EXPECT_NE(error.cause(), nullptr);
        }
    }
    Harness h;
    h.token.cancel();
    EXPECT_EQ(test_support::message_of<ProviderRuntimeCancelled>([&] { (void)h.download(request(ist_open(6), ist_open(7))); }),
              "Yahoo Finance download cancelled.");
}

TEST(YahooFinanceProvider, DescriptorAndRegistration) {
    const auto d = yahoo_finance_descriptor();
    EXPECT_EQ(d.status, ProviderStatus::EXPERIMENTAL);
    EXPECT_EQ(d.authentication_type, AuthenticationType::PUBLIC);
    EXPECT_EQ(d.supported_timeframes.size(), 12U);
    EXPECT_EQ(d.capabilities.metadata.at("interval_max_window_days").at("mn3"), 3650);
    EXPECT_EQ(d.capabilities.metadata.at("interval_max_range_days").size(), 7U);
    EXPECT_EQ(d.metadata.at("notice"), YAHOO_FINANCE_NOTICE);

    ProviderRegistry registry;
    const auto provider = register_yahoo_finance_provider(registry, std::make_shared<FakeTransport>());
    EXPECT_EQ(registry.get("yahoo_finance"), provider);
    EXPECT_EQ(registry.get_descriptor("Yahoo Finance - Experimental").provider_id, "yahoo_finance");
    EXPECT_EQ(&default_yahoo_provider_registry(), &default_yahoo_provider_registry());
    EXPECT_EQ(default_yahoo_provider_registry().descriptors().size(), 1U);

    const auto diagnostics = provider->diagnostics();
    EXPECT_EQ(diagnostics.authentication.state, AuthenticationState::NOT_REQUIRED);
    EXPECT_EQ(diagnostics.rate_limit.metadata.at("policy"), "conservative_serial");
}

class YahooChartServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Bars every 5 minutes from 09:15 IST on Monday 6 January 2025.
        std::vector<testing::YahooTestBar> bars;
        const std::int64_t open = duration_cast<seconds>(ist_open(6).utc().time_since_epoch()).count();
        for (int i = 0; i < 12; ++i) {
            bars.push_back({open + i * 300, 100.0 + i, 101.0 + i, 99.0 + i, 100.5 + i, 1000.0 + i});
        }
        server.bars("RELIANCE.NS", std::move(bars));
        server.start();
    }

    testing::YahooChartTestServer server;
};

TEST_F(YahooChartServiceTest, AWindowDownloadsThroughTheRuntimeWithAnInclusiveEnd) {
    auto registry = std::make_shared<ProviderRegistry>();
    const auto provider = register_yahoo_finance_provider(
        *registry, std::make_shared<YahooChartTransport>(server.base_url(), server.ca_file()));
    ProviderRuntimeOptions options;
    options.sleeper = [](double) {};
    ProviderRuntime runtime(registry, options);

    const auto plan = provider->plan_historical_data(request(ist_open(6), ist_open(6, 30)));
    ASSERT_EQ(plan.windows.size(), 1U) << (plan.diagnostics.diagnostics.empty() ? "" : plan.diagnostics.diagnostics[0].message);
    const auto outcome = runtime.execute_plan(plan);
    ASSERT_TRUE(outcome.success()) << (outcome.diagnostics && !outcome.diagnostics->errors.empty() ? outcome.diagnostics->errors[0] : "");
    ASSERT_TRUE(outcome.dataset);
    const auto records = outcome.dataset->ohlc_records();
    // 09:15 to 09:45 inclusive: seven bars.
    ASSERT_EQ(records.size(), 7U);
    EXPECT_EQ(records.front().timestamp, ist_open(6));
    EXPECT_EQ(records.back().timestamp, ist_open(6, 30));
    EXPECT_DOUBLE_EQ(records.back().close, 106.5);
    const auto query = server.last_query();
    EXPECT_EQ(query.at("interval"), "5m");
    EXPECT_EQ(query.at("events"), "div,splits");
    EXPECT_EQ(std::stoll(query.at("period2")) - std::stoll(query.at("period1")), 30 * 60 + 1);
}

TEST_F(YahooChartServiceTest, RedirectsAreRefusedAndCertificatesAlwaysChecked) {
    Harness h;
    YahooFinanceProvider followed(std::make_shared<YahooChartTransport>(server.base_url(), server.ca_file()));
    server.script(302, "");
    const HistoricalDataPlan plan{.request = request(ist_open(6), ist_open(7))};
    const HistoricalDataPlanWindow window{.start_datetime = ist_open(6), .end_datetime = ist_open(7), .window_id = "w"};
    EXPECT_THROW((void)followed.download_historical_data_window(plan, window, {}, h.token), YahooProviderError);
    EXPECT_EQ(server.requests().size(), 1U);  // the Location was not visited

    // Without the test authority the loopback certificate is not trusted: nothing is fetched.
    YahooFinanceProvider untrusted(std::make_shared<YahooChartTransport>(server.base_url()));
    EXPECT_EQ(test_support::message_of<YahooProviderError>(
                  [&] { (void)untrusted.download_historical_data_window(plan, window, {}, h.token); }),
              "Yahoo Finance is currently unavailable.");
    EXPECT_EQ(server.requests().size(), 1U);

    YahooFinanceProvider unconfigured(std::make_shared<YahooChartTransport>(""));
    try {
        (void)unconfigured.download_historical_data_window(plan, window, {}, h.token);
        ADD_FAILURE();
    } catch (const YahooDependencyUnavailable& error) {
        EXPECT_EQ(error.category(), "dependency_unavailable");
    }

    server.script(429, R"({"chart":{"result":null,"error":{"code":"Too Many Requests","description":"x"}}})");
    try {
        (void)followed.download_historical_data_window(plan, window, {}, h.token);
        ADD_FAILURE();
    } catch (const YahooProviderError& error) {
        EXPECT_EQ(error.category(), "rate_limited");
        EXPECT_EQ(error.properties().status_code, core::Json(429));
    }
}

}  // namespace
}  // namespace tav::providers::yahoo
