// The Dukascopy provider: translation, search and resolution over the
// catalogue, the instrument-master refresh and its diagnostics, windows run
// through a scripted manager (dataset, paths, status, statistics, progress,
// failures), the manager choice with conversion staging end to end over a
// real data source manager, and registration.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/Errors.hpp"
#include "core/FailureKinds.hpp"
#include "providers/dukascopy_provider/DukascopyHistoricalDataProvider.hpp"
#include "providers/dukascopy_provider/DukascopyProviderHelpers.hpp"
#include "providers/http/HttpErrors.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/support/FakeRezirDownloader.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace tav::providers::dukascopy {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

storage::RecordTimestamp dukascopy_historical_data_provider_test_at(int day, int hour) {
    return storage::RecordTimestamp::aware(core::UtcTime{sys_days{year{2024} / 1 / day}.time_since_epoch() + hours{hour}});
}

storage::HistoricalDataRequest request_of(std::string symbol, storage::UniversalRecordType type,
                                          std::string timeframe = "M1",
                                          std::optional<fs::path> destination = std::nullopt,
                                          storage::MetadataMap options = {}) {
    return storage::HistoricalDataRequest("dukascopy", std::move(symbol), "", core::MarketId::FOREX,
                                          core::ExchangeId::FOREX_VIRTUAL, type, dukascopy_historical_data_provider_test_at(9, 0), storage::RecordTimestamp::aware(dukascopy_historical_data_provider_test_at(9, 2).utc() - microseconds{1}),
                                          std::move(timeframe), std::move(destination), std::move(options));
}

core::CandleSeries candles(std::initializer_list<std::pair<int, std::optional<double>>> rows) {
    core::CandleSeries series;
    for (const auto& [minute, volume] : rows) {
        const double open = 1.1 + minute * 0.0001;
        series.append(dukascopy_historical_data_provider_test_at(9, 0).utc() + minutes{minute}, open, open + 0.0002, open - 0.0001, open + 0.0001, volume);
    }
    return series;
}

//! What one scripted window job does and leaves behind.
struct Script {
    std::vector<core::CandleSeries> tables;
    std::vector<core::Json> progress;
    std::exception_ptr failure;
    data_providers::ProviderOutputPaths paths;
    std::string status = "SUCCESS";
    std::vector<std::string> errors;
    std::optional<storage::DownloadPlan> plan;
    DukascopySourceCounters counters{.backend = "REZIR", .market_closed_skipped_hours = 2,
                                     .expected_empty_closed_hours = 1, .retry_count = 3};
};

class ScriptedManager final : public DukascopyWindowManager {
public:
    ScriptedManager(Script script, fs::path folder, int& runs)
        : script_(std::move(script)), folder_(std::move(folder)), runs_(runs) {}

    std::vector<core::CandleSeries> download_missing_history(std::string_view source, std::string_view symbol,
                                                             std::string_view timeframe, storage::RecordTimestamp,
                                                             storage::RecordTimestamp,
                                                             const ProgressCallback& progress,
                                                             const core::CancellationToken*) override {
        ++runs_;
        asked = std::string(source) + " " + std::string(symbol) + " " + std::string(timeframe);
        for (const core::Json& record : script_.progress) {
            if (progress) {
                progress(record);
            }
        }
        if (script_.failure) {
            std::rethrow_exception(script_.failure);
        }
        return script_.tables;
    }
    [[nodiscard]] data_providers::ProviderOutputPaths last_download_paths() const override { return script_.paths; }
    [[nodiscard]] std::string last_download_status() const override { return script_.status; }
    [[nodiscard]] core::Json last_job_metrics() const override { return core::Json{{"jobs", 1}}; }
    [[nodiscard]] std::optional<storage::DownloadPlan> last_download_plan() const override { return script_.plan; }
    [[nodiscard]] std::vector<std::string> last_download_errors() const override { return script_.errors; }
    [[nodiscard]] DukascopySourceCounters source_counters() override { return script_.counters; }
    [[nodiscard]] fs::path tick_folder() override { return folder_ / "Tick"; }

    std::string asked;

private:
    Script script_;
    fs::path folder_;
    int& runs_;
};

class DukascopyProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("tav_dkp_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    std::shared_ptr<DukascopyHistoricalDataProvider> make(std::optional<fs::path> data_folder = std::nullopt) {
        DukascopyProviderOptions options;
        options.data_folder = data_folder.value_or(root / "Data");
        options.preferred_backend = "REZIR";
        options.catalog_fetcher = [this] {
            ++fetches;
            if (fetch_fails) {
                throw core::ConnectionError("offline");
            }
            return fetched;
        };
        options.manager_factory = [this](const std::optional<std::string>& backend,
                                         const std::optional<fs::path>& folder) {
            factory_calls.emplace_back(backend.value_or("-"), folder);
            auto manager = std::make_unique<ScriptedManager>(script, folder.value_or(root / "default"), runs);
            return manager;
        };
        return std::make_shared<DukascopyHistoricalDataProvider>(std::move(options));
    }
    fs::path tick_file(const std::string& name, std::size_t bytes) {
        const fs::path path = root / "Data" / "Tick" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    HistoricalDataResult run(DukascopyHistoricalDataProvider& provider, const storage::HistoricalDataRequest& request,
                             const ProviderProgressCallback& progress = {}) {
        const HistoricalDataPlan plan = provider.plan_historical_data(request);
        return provider.download_historical_data_window(plan, plan.windows.at(0), progress, token);
    }

    fs::path root;
    Script script;
    int runs = 0;
    int fetches = 0;
    bool fetch_fails = false;
    std::vector<std::string> fetched{"EURUSD", "USDJPY"};
    std::vector<std::pair<std::string, std::optional<fs::path>>> factory_calls;
    core::CancellationFlag token;
};

TEST_F(DukascopyProviderTest, SymbolsTranslateThroughTheCatalogueAliasesAndInstrumentTable) {
    const auto provider = make();
    const std::pair<const char*, const char*> cases[] = {
        {"eur/usd", "EURUSD"},          {"GER30", "DEUIDXEUR"},   {"Gold", "XAUUSD"},
        {"Nasdaq 100", "USATECHIDXUSD"}, {"Japan 225", "JPNIDXJPY"}, {"usd_nok", "USDNOK"},
    };
    for (const auto& [symbol, code] : cases) {
        EXPECT_EQ(provider->translate_symbol(symbol), code) << symbol;
    }
    try {
        (void)provider->translate_symbol("btc/usd");
        ADD_FAILURE() << "BTCUSD translated";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(),
                     "BTCUSD is not currently available from Dukascopy. Refresh the Dukascopy instrument list or "
                     "choose another available symbol/provider.");
        EXPECT_EQ(failure_properties(error).category, "symbol_unavailable");
    }

    // A refreshed list without EURGBP takes it away, though the instrument table lists it.
    EXPECT_EQ(provider->translate_symbol("EURGBP"), "EURGBP");
    const DukascopyCatalogSnapshot snapshot = provider->refresh_catalog(true);
    EXPECT_EQ(snapshot.records, fetched);
    EXPECT_EQ(snapshot.metadata["refresh_succeeded"], true);
    EXPECT_THROW((void)provider->translate_symbol("EURGBP"), core::ValueError);
    EXPECT_EQ(provider->translate_symbol("XAUUSD"), "XAUUSD");
    // The instrument table still lists it, and a hit that no longer translates fails the search.
    EXPECT_THROW((void)provider->search_symbols({.query = "EURGBP"}), core::ValueError);
    EXPECT_EQ(provider->search_symbols({.query = "EURUSD"}).size(), 1U);
}

TEST_F(DukascopyProviderTest, SearchAndResolutionGiveDukascopySymbols) {
    const auto provider = make();
    const auto results = provider->search_symbols({.query = "EUR", .limit = 3});
    ASSERT_EQ(results.size(), 3U);
    // In id order, the index CFD of the instrument table among the pairs.
    EXPECT_EQ(results[0].provider_symbol.provider_symbol, "DEUIDXEUR");
    EXPECT_EQ(results[1].provider_symbol.provider_symbol, "EURAUD");
    EXPECT_EQ(results[1].provider_symbol.display_name, "EUR/AUD");
    EXPECT_EQ(results[1].confidence, 1.0);
    ASSERT_TRUE(results[1].canonical_symbol);
    EXPECT_EQ(results[1].canonical_symbol->symbol_id, "EURAUD");
    EXPECT_EQ(provider->search_symbols({.query = "", .limit = 0}).size(), 50U);

    const auto eurusd = provider->symbol_registry()->get("EURUSD");
    const ProviderSymbolResolution resolved = provider->resolve_symbol(*eurusd);
    ASSERT_TRUE(resolved.resolved);
    EXPECT_TRUE(resolved.errors.empty());
    const ProviderSymbol& symbol = *resolved.provider_symbol;
    EXPECT_EQ(symbol.provider_id, "dukascopy");
    EXPECT_EQ(symbol.provider_symbol, "EURUSD");
    EXPECT_EQ(symbol.display_name, "EUR/USD");
    EXPECT_EQ(symbol.aliases, (std::vector<std::string>{"EUR/USD", "EURUSD"}));
    EXPECT_EQ(symbol.metadata.at("pip_size"), "0.0001");
    EXPECT_EQ(symbol.metadata.at("asset_class"), "forex");
    EXPECT_EQ(provider->resolve_symbol(*provider->symbol_registry()->get("XAUUSD")).provider_symbol->metadata.at(
                  "asset_class"),
              "metal");

    instruments::CanonicalSymbol bitcoin;
    bitcoin.symbol_id = "BTCUSD";
    const ProviderSymbolResolution missing = provider->resolve_symbol(bitcoin);
    EXPECT_FALSE(missing.resolved);
    EXPECT_FALSE(missing.provider_symbol);
    EXPECT_EQ(missing.errors, (std::vector<std::string>{
                                  "BTCUSD is not currently available from Dukascopy. Refresh the Dukascopy instrument "
                                  "list or choose another available symbol/provider."}));
}

TEST_F(DukascopyProviderTest, RefreshesAreDiagnosticItemsUntilTheNextInitialize) {
    const auto provider = make();
    provider->initialize({});
    const DukascopyCatalogSnapshot lazy = provider->refresh_catalog(false);
    EXPECT_EQ(fetches, 0) << "no request without force";
    EXPECT_EQ(lazy.metadata["refresh_succeeded"], true);
    EXPECT_EQ(lazy.records.size(), 70U);

    fetch_fails = true;
    const core::Json failed = provider->refresh_instrument_master(true);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(failed["record_count"], 70);
    EXPECT_EQ(failed["metadata"]["refresh_succeeded"], false);
    EXPECT_EQ(failed["metadata"]["last_refresh_error"], "offline");

    const ProviderDiagnostics diagnostics = provider->diagnostics();
    ASSERT_EQ(diagnostics.diagnostics.size(), 2U);
    const ProviderDiagnostic& ok = diagnostics.diagnostics[0];
    EXPECT_EQ(ok.code, "dukascopy_catalog_refresh");
    EXPECT_EQ(ok.severity, DiagnosticSeverityValue(DiagnosticSeverity::INFO));
    EXPECT_EQ(ok.metadata.at("success"), true);
    EXPECT_EQ(ok.metadata.at("kind"), "dukascopy_catalog_refresh");
    EXPECT_EQ(ok.metadata.at("instrument_count"), 70);
    const ProviderDiagnostic& warning = diagnostics.diagnostics[1];
    EXPECT_EQ(warning.severity, DiagnosticSeverityValue(DiagnosticSeverity::WARNING));
    EXPECT_EQ(warning.message, "Refresh failed; using the last available provider catalog.");
    EXPECT_EQ(diagnostics.authentication.message,
              "Dukascopy BI5 public historical data does not require credentials.");
    EXPECT_EQ(diagnostics.metadata.at("catalog").at("provider"), "dukascopy");

    provider->initialize({});
    EXPECT_TRUE(provider->diagnostics().diagnostics.empty());
}

TEST_F(DukascopyProviderTest, ATickWindowAnsweredWithCandlesNamesTheTickFile) {
    const fs::path ticks = tick_file("EURUSD_ticks.vaza", 300);
    script.tables = {candles({{0, 1.0}, {1, 2.0}})};
    script.paths = {{"ticks", ticks}, {"binary", ticks}, {"candles", std::nullopt}, {"tick_csv", fs::path()}};
    script.errors = {"Rezir stopped."};
    script.plan = storage::DownloadPlan{};
    script.plan->missing = {storage::CoverageRange(dukascopy_historical_data_provider_test_at(9, 1).utc(), dukascopy_historical_data_provider_test_at(9, 2).utc())};
    const auto provider = make();
    provider->initialize({});

    struct Case {
        const char* status;
        bool success;
        const char* acquisition;
    };
    for (const Case& c : {Case{"partial", true, "PARTIAL"}, Case{"", true, "SUCCESS"}, Case{"FAILURE", false, "FAILURE"}}) {
        script.status = c.status;
        const HistoricalDataResult result = run(*provider, request_of("EURUSD", storage::UniversalRecordType::TICK));
        EXPECT_EQ(result.success, c.success) << c.status;
        EXPECT_EQ(result.metadata.at("acquisition_status"), c.acquisition);
        ASSERT_TRUE(result.dataset);
        EXPECT_EQ(result.dataset->record_count(), 0U);
        EXPECT_EQ(result.dataset->metadata().timeframe, "Tick");
        EXPECT_EQ(result.dataset->schema(), storage::tick_schema());
        EXPECT_EQ(result.metadata.at("paths").at("ticks"), ticks.string());
        EXPECT_EQ(result.metadata.at("paths").at("candles"), "");
        EXPECT_EQ(result.metadata.at("paths").at("tick_csv"), "");
        EXPECT_EQ(result.metadata.at("backend"), "REZIR");
        EXPECT_EQ(result.metadata.at("provider_symbol"), "EURUSD");
        ASSERT_EQ(result.metadata.at("missing_ranges").size(), 1U);
        EXPECT_EQ(result.errors,
                  (std::vector<std::string>{"EURUSD window dukascopy-window-0001: Rezir stopped."}));
        EXPECT_EQ(result.statistics.bytes_written, 300);
        EXPECT_EQ(result.pages.at(0).page_number, 1);
        EXPECT_EQ(result.pages.at(0).statistics.at("window_id"), "dukascopy-window-0001");
        EXPECT_EQ(result.request.options().at("window_id"), "dukascopy-window-0001");
    }
    // Three windows: the tick file counts once per window (named twice), bytes add up.
    const DukascopyExecutionStats& stats = provider->statistics();
    EXPECT_EQ(stats.downloaded_windows, 3);
    EXPECT_EQ(stats.skipped_windows, 0);
    EXPECT_EQ(stats.downloaded_bytes, 900);
    EXPECT_EQ(stats.weekend_skips, 6);
    EXPECT_EQ(stats.empty_responses, 3);
    EXPECT_EQ(stats.retry_count, 9);
    EXPECT_GT(stats.duration_seconds, 0.0);
    EXPECT_EQ(provider->diagnostics().metadata.at("downloaded_windows"), 3);
    EXPECT_EQ(factory_calls.size(), 3U) << "a new manager per window";
    EXPECT_EQ(factory_calls[0], (std::pair<std::string, std::optional<fs::path>>{"REZIR", root / "Data"}));
}

TEST_F(DukascopyProviderTest, CandleWindowsGiveOneRecordPerDistinctCandle) {
    script.tables = {candles({{0, 5.0}, {5, std::nullopt}}), core::CandleSeries{}, candles({{5, std::nullopt}, {10, 7.0}})};
    const auto provider = make();
    provider->initialize({});
    const HistoricalDataResult result = run(*provider, request_of("EURUSD", storage::UniversalRecordType::OHLCV, " M5 "));
    ASSERT_TRUE(result.dataset);
    const auto& records = result.dataset->ohlc_records();
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].volume, 5.0);
    EXPECT_FALSE(records[1].volume);
    EXPECT_EQ(records[2].volume, 7.0);
    EXPECT_EQ(result.dataset->metadata().timeframe, "M5");
    EXPECT_EQ(result.dataset->metadata().timezone_name, "UTC");
    EXPECT_EQ(result.dataset->metadata().metadata.at("volume_semantics"), "derived_activity");
    EXPECT_EQ(result.dataset->metadata().metadata.at("currency"), "USD");
    EXPECT_EQ(result.pages.at(0).records.size(), 3U);
    EXPECT_EQ(result.statistics.record_count, 3);
    // Without a tick file the window counts as skipped.
    EXPECT_EQ(provider->statistics().skipped_windows, 1);
}

TEST_F(DukascopyProviderTest, ProgressRecordsBecomeProviderEvents) {
    script.progress = {
        {{"request_index", 10}, {"total_requests", 10}, {"message", "hour 10"}, {"downloaded_bytes", 99}},
        {{"stage", "already_up_to_date"}, {"percent", 100}},
        {{"stage", "retrying"}, {"requests_sent", 2}, {"total_requests", 4}, {"retry_count", 1}},
        {{"message", "working"}},
        // A datafeed report: hours done of hours planned, bytes so far.
        {{"stage", "downloading"}, {"completed", 11}, {"total", 48}, {"request_index", 13}, {"downloaded_bytes", 2048},
         {"expected_bytes", 8192}},
    };
    std::vector<ProviderProgressEvent> events;
    const auto provider = make();
    (void)run(*provider, request_of("EURUSD", storage::UniversalRecordType::TICK),
              [&events](const ProviderProgressEvent& event) { events.push_back(event); });
    ASSERT_EQ(events.size(), 5U);
    EXPECT_EQ(events[0].current, 9);
    EXPECT_EQ(events[0].total, 10);
    EXPECT_EQ(events[0].percent, 90.0);
    EXPECT_EQ(events[0].message, "hour 10");
    EXPECT_EQ(events[0].statistics.at("downloaded_bytes"), 99);
    EXPECT_EQ(events[0].metadata.at("dukascopy_stage"), "downloading");
    EXPECT_EQ(events[0].lifecycle_state, ProviderLifecycleStateValue(ProviderLifecycleState::CONNECTED));
    EXPECT_EQ(events[1].percent, 100.0);
    EXPECT_EQ(events[1].total, 0);
    EXPECT_EQ(events[1].message, "already_up_to_date");
    EXPECT_EQ(events[1].lifecycle_state, ProviderLifecycleStateValue(ProviderLifecycleState::COMPLETED));
    EXPECT_EQ(events[2].current, 2);
    EXPECT_EQ(events[2].percent, 50.0);
    EXPECT_EQ(events[2].lifecycle_state, ProviderLifecycleStateValue(ProviderLifecycleState::THROTTLED));
    EXPECT_FALSE(events[3].percent);
    EXPECT_EQ(events[3].provider_id, "dukascopy");
    EXPECT_EQ(events[4].current, 11);
    EXPECT_EQ(events[4].total, 48);
    EXPECT_NEAR(*events[4].percent, 11.0 / 48.0 * 100.0, 1e-9);
    EXPECT_EQ(events[4].metadata.at("bytes_downloaded"), 2048);
    EXPECT_EQ(events[4].metadata.at("bytes_expected"), 8192);
    EXPECT_EQ(events[4].metadata.at("hours_done"), 11);
}

TEST_F(DukascopyProviderTest, JobFailuresBecomeTheRuntimesKinds) {
    const auto http = [](int status, std::optional<std::string> retry_after) {
        http::HttpHeaders headers;
        if (retry_after) {
            headers.push_back({"Retry-After", *retry_after});
        }
        return std::make_exception_ptr(http::HttpError("https://example.test/x?q=1", status, "r", headers, ""));
    };
    const auto caught = [](const std::exception_ptr& failure) -> std::exception_ptr {
        try {
            rethrow_dukascopy_failure(failure);
        } catch (...) {
            return std::current_exception();
        }
    };
    // Rate limits carry the numeric Retry-After only.
    for (const auto& [header, seconds] : {std::pair<std::optional<std::string>, std::optional<double>>{"3", 3.0},
                                          {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
                                          {std::nullopt, std::nullopt}}) {
        try {
            std::rethrow_exception(caught(http(429, header)));
        } catch (const ProviderRateLimitExceeded& limited) {
            EXPECT_STREQ(limited.what(), "Dukascopy rate limit reached.");
            EXPECT_EQ(limited.retry_after_seconds(), seconds);
        }
    }
    for (int status : {408, 500, 502, 503, 504}) {
        try {
            std::rethrow_exception(caught(http(status, std::nullopt)));
        } catch (const core::ConnectionError& unavailable) {
            EXPECT_EQ(std::string(unavailable.what()), "Dukascopy service unavailable: HTTP " + std::to_string(status));
            EXPECT_EQ(failure_properties(unavailable).status_code, core::Json(status));
        }
    }
    struct Case {
        std::exception_ptr failure;
        const char* message;
        FailureKind kind;
    };
    const Case cases[] = {
        {std::make_exception_ptr(
             http::UrlError("read timed out", std::make_exception_ptr(core::TimeoutError("read timed out")))),
         "Dukascopy request timed out: read timed out", FailureKind::TIMEOUT},
        {std::make_exception_ptr(core::ConnectionError("reset")), "Dukascopy connection failed: reset",
         FailureKind::CONNECTION},
        {std::make_exception_ptr(core::ValueError("End date must be after start date.")),
         "End date must be after start date.", FailureKind::INVALID_VALUE},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(caught(c.failure));
        } catch (const std::exception& translated) {
            EXPECT_STREQ(translated.what(), c.message);
            EXPECT_TRUE(is_failure_kind(translated, c.kind)) << c.message;
        }
    }
    EXPECT_THROW(std::rethrow_exception(caught(std::make_exception_ptr(ProviderRuntimeCancelled("stop")))),
                 ProviderRuntimeCancelled);

    // Through a window: another HTTP status is a provider failure, the result is not produced.
    script.failure = http(404, std::nullopt);
    const auto provider = make();
    try {
        (void)run(*provider, request_of("EURUSD", storage::UniversalRecordType::TICK));
        ADD_FAILURE() << "a failed job gave a result";
    } catch (const ProviderRuntimeError& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("Dukascopy provider execution failed: ", 0), 0U) << failure.what();
    }
}

TEST_F(DukascopyProviderTest, CancellationAndUnknownSymbolsStopBeforeAnyDownload) {
    const auto provider = make();
    try {
        (void)run(*provider, request_of("BTCUSD", storage::UniversalRecordType::TICK));
        ADD_FAILURE() << "BTCUSD downloaded";
    } catch (const core::ValueError& error) {
        EXPECT_EQ(failure_properties(error).category, "symbol_unavailable");
    }
    token.cancel();
    try {
        (void)run(*provider, request_of("EURUSD", storage::UniversalRecordType::TICK));
        ADD_FAILURE() << "a cancelled window ran";
    } catch (const ProviderRuntimeCancelled& cancelled) {
        EXPECT_STREQ(cancelled.what(), "Dukascopy download cancelled.");
    }
    EXPECT_EQ(runs, 0);
}

TEST_F(DukascopyProviderTest, TheManagerFolderOfAWindow) {
    const fs::path destination = root / "FXCP" / "staging" / "dukascopy" / "EURUSD" / "source.vaza";
    struct Case {
        std::optional<fs::path> data_folder;
        std::optional<fs::path> destination;
        bool conversion_source;
        std::optional<fs::path> folder;
    };
    const Case cases[] = {
        {root / "Data", std::nullopt, false, root / "Data"},
        {root / "Data", destination, false, root / "Data"},
        {root / "Data", destination, true, destination.parent_path()},
        {std::nullopt, destination, false, destination.parent_path()},
        {std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        factory_calls.clear();
        DukascopyProviderOptions options;
        options.data_folder = c.data_folder;
        options.user_data = storage::UserDataManager(storage::ApplicationLayout::from_project_root(root));
        options.manager_factory = [this](const std::optional<std::string>& backend,
                                         const std::optional<fs::path>& folder) {
            factory_calls.emplace_back(backend.value_or("-"), folder);
            return std::make_unique<ScriptedManager>(script, folder.value_or(root / "default"), runs);
        };
        DukascopyHistoricalDataProvider provider(std::move(options));
        storage::MetadataMap flags;
        if (c.conversion_source) {
            flags["internal_fxcp_source"] = true;
        }
        (void)run(provider, request_of("EURUSD", storage::UniversalRecordType::TICK, "", c.destination, flags));
        ASSERT_EQ(factory_calls.size(), 1U);
        EXPECT_EQ(factory_calls[0].first, "-");
        EXPECT_EQ(factory_calls[0].second, c.folder);
    }
}

TEST_F(DukascopyProviderTest, ConversionSourcesAreStagedBesideTheirDestinationNotInTheLibrary) {
    const storage::UserDataManager workspace(storage::ApplicationLayout::from_project_root(root), std::nullopt,
                                             [](const std::string&) { return std::optional<std::string>{}; });
    storage::DatasetSourceCoordinator coordinator;
    DukascopyBackendHealthMemory health;
    SymbolHistoryLocks locks;
    DataSourceManagerOptions base;
    base.user_data = workspace;
    base.environment = [](const std::string&) { return std::optional<std::string>{}; };
    base.dukascopy_health_memory = &health;
    base.symbol_locks = &locks;
    base.coordinator = &coordinator;
    DukascopyDownloaderSettings legacy;
    legacy.print = [](std::string_view) {};
    legacy.environment = base.environment;
    legacy.utc_now = [] { return core::UtcTimeNs{sys_days{year{2024} / 2 / 1}.time_since_epoch()}; };
    legacy.logs_folder = root / "Logs";
    base.legacy_settings = legacy;
    base.rezir_factory = [](const fs::path& folder) {
        return std::make_unique<testing::FakeRezirDownloader>(folder / "Tick", folder / "Candle");
    };
    DukascopyProviderOptions options;
    options.data_folder = workspace.get_data_directory();
    options.preferred_backend = "REZIR";
    options.user_data = workspace;
    options.manager_factory = data_source_window_manager_factory(base);
    DukascopyHistoricalDataProvider provider(std::move(options));

    const fs::path staging = root / "Internal" / "FXCP" / "staging" / "dukascopy" / "EURUSD";
    const HistoricalDataResult result =
        run(provider, request_of("EURUSD", storage::UniversalRecordType::TICK, "", staging / "source.vaza",
                                 {{"internal_fxcp_source", true}}));
    EXPECT_TRUE(result.success);
    ASSERT_TRUE(result.dataset);
    EXPECT_EQ(result.dataset->record_count(), 0U);
    const std::string ticks = result.metadata.at("paths").at("ticks");
    EXPECT_EQ(fs::path(ticks).parent_path(), staging / "Tick") << ticks;
    EXPECT_TRUE(fs::exists(ticks));
    EXPECT_GT(provider.statistics().downloaded_bytes, 0);
    EXPECT_EQ(provider.statistics().backend, "REZIR");
    const fs::path library = workspace.get_data_directory() / "Tick";
    EXPECT_TRUE(!fs::exists(library) || fs::is_empty(library)) << "nothing lands in the library";
}

TEST_F(DukascopyProviderTest, FirstGenerationDownloadsSelectTheirFile) {
    const fs::path ticks = tick_file("EURUSD_ticks.vaza", 10);
    const fs::path candle_file = tick_file("EURUSD_M1.csv", 10);
    const auto provider = make();
    struct Case {
        data_providers::ProviderOutputPaths paths;
        const char* type;
        std::optional<fs::path> selected;
    };
    const Case cases[] = {
        {{{"ticks", ticks}, {"candles", candle_file}}, "tick", ticks},
        {{{"ticks", ticks}, {"candles", candle_file}}, "candle", candle_file},
        {{{"binary", ticks}}, "candle", ticks},
    };
    for (const Case& c : cases) {
        script.paths = c.paths;
        script.status = "";
        const data_providers::DownloadProviderResult result = provider->download_history(
            {.symbol = "eur/usd", .dataset_type = c.type, .start_datetime = dukascopy_historical_data_provider_test_at(9, 0), .end_datetime = dukascopy_historical_data_provider_test_at(9, 1)});
        EXPECT_EQ(result.selected_path, c.selected) << c.type;
        EXPECT_EQ(result.status, "SUCCESS");
    }
    EXPECT_THROW((void)provider->download_history({.symbol = "BTCUSD"}), core::ValueError);
}

TEST_F(DukascopyProviderTest, ThreadsTranslateWhileTheCatalogueRefreshes) {
    const auto provider = make();
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        while (!stop) {
            try {
                if (provider->translate_symbol("USDJPY") != "USDJPY" ||
                    provider->search_symbols({.query = "USDJPY"}).size() != 1) {
                    ++failures;
                }
            } catch (const std::exception&) {
                ++failures;
            }
        }
    });
    for (int i = 0; i < 20; ++i) {
        fetched = i % 2 == 0 ? std::vector<std::string>{"USDJPY"} : std::vector<std::string>{"USDJPY", "EURUSD"};
        (void)provider->refresh_catalog(true);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(DukascopyProviderRegistration, RegistersTheDescriptorTheManagerReads) {
    ProviderRegistry registry;
    DukascopyProviderOptions options;
    options.data_folder = fs::temp_directory_path() / "tav_dkp_registration";
    const auto provider = register_dukascopy_provider(registry, options);
    EXPECT_EQ(registry.get("dukascopy"), provider);
    const ProviderDescriptor& descriptor = registry.get_descriptor("Dukascopy");
    EXPECT_EQ(descriptor.version, "1.0");
    EXPECT_EQ(descriptor.authentication_type, AuthenticationTypeValue(AuthenticationType::PUBLIC));
    EXPECT_EQ(descriptor.capabilities.metadata.at("backend"), "BI5");
    EXPECT_EQ(descriptor.capabilities.metadata.at("sequential_required"), true);
    EXPECT_TRUE(descriptor.capabilities.supports(ProviderCapability::TICK_DATA));
    EXPECT_EQ(descriptor.supported_timeframes,
              (std::vector<std::string>{"tick", "M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"}));
    EXPECT_EQ(descriptor.metadata.at("symbol_count"), 17);
    EXPECT_EQ(descriptor.metadata.at("reuse"), "DataSourceManager.download_missing_history");
    EXPECT_EQ(provider->credential_spec().authentication_type, AuthenticationTypeValue(AuthenticationType::PUBLIC));

    const HistoricalDataPlan plan = provider->plan_historical_data(request_of("EURUSD", storage::UniversalRecordType::TICK));
    ASSERT_EQ(plan.windows.size(), 1U);
    EXPECT_EQ(plan.windows[0].window_id, "dukascopy-window-0001");
    EXPECT_EQ(plan.windows[0].sequence, 1);
    EXPECT_EQ(plan.windows[0].start_datetime, plan.request.start_datetime());
    EXPECT_EQ(plan.expected_requests, 1);
    EXPECT_EQ(plan.metadata.at("planner"), "provider_default");
}

}  // namespace
}  // namespace tav::providers::dukascopy
