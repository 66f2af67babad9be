// Dukascopy jobs end to end in a temporary workspace: the loopback datafeed
// and the fake Rezir backend, the catalogue and resume files, routing, the
// canonical merge, metrics, cancellation and the local helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "providers/data_source_manager/CandleFileFold.hpp"
#include "providers/data_source_manager/DataSourceManager.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/FakeRezirDownloader.hpp"
#include "providers/support/TlsTestServer.hpp"
#include "storage/CoverageSegments.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/TempFolder.hpp"
#include "storage/market_data_library.hpp"
#include "support/PublicationKills.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono;
using testing::FakeRezirDownloader;
using testing::write_hour_ticks;

core::UtcTimeNs data_source_manager_test_at(int day, int hour, int minute = 0, int second = 0) {
    return core::UtcTimeNs{sys_days{year{2024} / 1 / day}.time_since_epoch() + hours{hour} + minutes{minute} +
                           seconds{second}};
}
storage::RecordTimestamp ts(core::UtcTimeNs t) { return storage::RecordTimestamp::aware(core::to_utc_time(t)); }
core::UtcTimeNs end_of_hour(int day, int hour) { return data_source_manager_test_at(day, hour) + hours{1} - microseconds{1}; }
std::vector<core::UtcTimeNs> data_source_manager_test_hours_from(core::UtcTimeNs first, int count) {
    std::vector<core::UtcTimeNs> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(first + hours{i});
    }
    return out;
}
std::string hour_body() {
    std::vector<testing::Bi5Record> records{{0, 110010, 110000, 1.0F, 1.0F}, {1'800'000, 110020, 110010, 1.0F, 1.0F}};
    return testing::lzma_alone(testing::encode_records(records));
}
std::string feed_path(int day, int hour) { return fmt::format("2024/00/{:02d}/{:02d}", day, hour); }

class DataSourceManagerJob : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("tav_dsm_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        server.start();
    }
    void TearDown() override {
        server.stop();
        std::filesystem::remove_all(root);
    }
    storage::UserDataManager workspace() const {
        return storage::UserDataManager(storage::ApplicationLayout::from_project_root(root), std::nullopt,
                                        [](const std::string&) { return std::optional<std::string>{}; });
    }
    std::filesystem::path data() const { return workspace().get_data_directory(); }
    std::filesystem::path tick_folder() const { return data() / "Tick"; }
    std::filesystem::path config() const { return workspace().get_config_directory(); }
    std::filesystem::path resume_file() const { return config() / "download_resume" / "EURUSD_Dukascopy_resume.json"; }

    std::unique_ptr<DataSourceManager> manager(
        const std::string& backend, bool with_fake = true,
        std::optional<std::filesystem::path> data_folder = std::nullopt,
        const std::function<void(DukascopyDownloaderSettings&)>& tweak = {}) {
        DataSourceManagerOptions o;
        o.data_folder = data_folder.value_or(data());
        o.preferred_dukascopy_backend = backend;
        o.dukascopy_health_memory = &health;
        o.user_data = workspace();
        o.environment = [](const std::string&) { return std::optional<std::string>{}; };
        DukascopyDownloaderSettings s;
        s.timeout_seconds = 5.0;
        s.base_url = server.base_url() + "/datafeed";
        s.ca_file = server.ca_file();
        s.print = [](std::string_view) {};
        s.environment = o.environment;
        s.utc_now = [] { return data_source_manager_test_at(31, 0); };
        s.logs_folder = root / "Logs";
        if (tweak) {
            tweak(s);
        }
        o.legacy_settings = s;
        o.coordinator = &coordinator;
        o.symbol_locks = &locks;
        if (with_fake) {
            o.rezir_factory = [this](const std::filesystem::path& folder) {
                auto fake = std::make_unique<FakeRezirDownloader>(folder / "Tick", folder / "Candle");
                rezir = fake.get();
                return fake;
            };
        }
        return std::make_unique<DataSourceManager>(std::move(o));
    }
    std::vector<core::CandleSeries> run(DataSourceManager& m, core::UtcTimeNs start, core::UtcTimeNs end,
                                        const core::CancellationToken* token = nullptr) {
        return m.download_missing_history("Dukascopy", "EURUSD", "M1", ts(start), ts(end),
                                          [this](const ProgressPayload& p) { payloads.push_back(p); }, token);
    }
    std::vector<storage::DatasetRecord> records() const {
        return storage::DatasetDiscovery(tick_folder()).discover().records_for("EURUSD", "Dukascopy");
    }
    std::vector<std::string> stages() const {
        std::vector<std::string> out;
        for (const auto& p : payloads) {
            out.push_back(p.value("stage", std::string()));
        }
        return out;
    }
    static std::vector<std::string> events(const core::Json& trace) {
        std::vector<std::string> out;
        for (const auto& e : trace["events"]) {
            out.push_back(e["event"].get<std::string>());
        }
        return out;
    }

    std::filesystem::path root;
    testing::DatafeedTestServer server;
    storage::DatasetSourceCoordinator coordinator;
    DukascopyBackendHealthMemory health;
    SymbolHistoryLocks locks;
    FakeRezirDownloader* rezir = nullptr;
    std::vector<core::Json> payloads;
};

TEST_F(DataSourceManagerJob, ACoveredRangeIsUpToDateWithoutABackendCall) {
    struct Case {
        const char* name;
        std::vector<core::UtcTimeNs> held;
        core::UtcTimeNs start, end;
        long long required, expected_empty;
    };
    const std::vector<Case> cases{
        {"every hour held", data_source_manager_test_hours_from(data_source_manager_test_at(15, 10), 2), data_source_manager_test_at(15, 10), end_of_hour(15, 11), 2, 0},
        // Friday 17:00 New York is 22:00 UTC: the rest of the range is the weekend.
        {"only the weekend is missing", data_source_manager_test_hours_from(data_source_manager_test_at(19, 10), 12), data_source_manager_test_at(19, 10), end_of_hour(20, 23), 12, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data());
        payloads.clear();
        write_hour_ticks(tick_folder() / "EURUSD_held_ticks.vaza", "EURUSD", c.held, "LEGACY");
        std::filesystem::create_directories(resume_file().parent_path());
        std::ofstream(resume_file()) << "{}";
        auto m = manager("LEGACY");
        EXPECT_TRUE(run(*m, c.start, c.end).empty());
        EXPECT_EQ(m->last_download_status(), "SUCCESS");
        EXPECT_EQ(stages(), std::vector<std::string>{"already_up_to_date"});
        EXPECT_FALSE(std::filesystem::exists(resume_file()));
        EXPECT_TRUE(std::filesystem::exists(config() / "dataset_catalogue.json"));
        const auto metrics = m->last_job_metrics();
        EXPECT_EQ(metrics["requested_required_hours"], c.required);
        EXPECT_EQ(metrics["expected_empty_hours"], c.expected_empty);
        EXPECT_EQ(metrics["already_covered_hours"], c.required);
        EXPECT_EQ(metrics["provider_requests_started"], 0);
        EXPECT_EQ(m->last_routing_trace(), (core::Json{{"state", "COMPLETE"},
                                                       {"switch_count", 0},
                                                       {"events", {{{"event", "already_up_to_date"}}}},
                                                       {"provider_calls", {{"LEGACY", 0}, {"REZIR", 0}}}}));
        EXPECT_EQ(m->last_download_paths().at("ticks"), tick_folder() / "EURUSD_held_ticks.vaza");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DataSourceManagerJob, ArgumentsAndUnsafeSymbolsAreRefusedBeforeAnyFileIsMade) {
    auto m = manager("LEGACY");
    struct Case {
        std::string source, symbol;
        core::UtcTimeNs start, end;
        std::string message;
    };
    const std::vector<Case> cases{
        {"Yahoo", "EURUSD", data_source_manager_test_at(15, 10), data_source_manager_test_at(15, 11), "Unsupported download source: Yahoo"},
        {"Dukascopy", "  ", data_source_manager_test_at(15, 10), data_source_manager_test_at(15, 11), "Enter a symbol before downloading."},
        {"Dukascopy", "EURUSD", data_source_manager_test_at(15, 10), data_source_manager_test_at(15, 10), "End date must be after start date."},
        {"Dukascopy", "..\\EURUSD", data_source_manager_test_at(15, 10), data_source_manager_test_at(15, 11), "Unsupported Dukascopy symbol: ..\\EURUSD"},
        {"Dukascopy", "EUR%2FUSD?x", data_source_manager_test_at(15, 10), data_source_manager_test_at(15, 11), "Unsupported Dukascopy symbol: EUR%2FUSD?X"},
        {"Dukascopy", "..", data_source_manager_test_at(15, 10), data_source_manager_test_at(15, 11), "Unsupported Dukascopy symbol: .."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        try {
            (void)m->download_missing_history(c.source, c.symbol, "M1", ts(c.start), ts(c.end));
            ADD_FAILURE() << "no failure";
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(m->last_download_status(), "IDLE");
    EXPECT_FALSE(std::filesystem::exists(config() / "dataset_catalogue.json"));
    EXPECT_FALSE(std::filesystem::exists(config() / "download_resume"));
    EXPECT_THROW(manager("bi5"), core::ValueError);
}

TEST_F(DataSourceManagerJob, NoDataIsAddedBeforeTheDatasetsStart) {
    write_hour_ticks(tick_folder() / "EURUSD_held_ticks.vaza", "EURUSD", data_source_manager_test_hours_from(data_source_manager_test_at(15, 10), 2), "LEGACY");
    auto m = manager("LEGACY");
    try {
        (void)run(*m, data_source_manager_test_at(15, 9, 59, 59), end_of_hour(15, 11));
        ADD_FAILURE() << "no failure";
    } catch (const EarlierDateExtensionNotAvailable& e) {
        EXPECT_STREQ(e.what(),
                     "Earlier-Date Extension Not Available: this dataset currently begins on 2024-01-15. Tavrello can "
                     "add newer data, but cannot add data from before its current start date (2024-01-15).");
        EXPECT_EQ(e.existing_start, data_source_manager_test_at(15, 10));
    }
    EXPECT_EQ(m->last_download_status(), "RUNNING");
    (void)run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 11));
    EXPECT_EQ(m->last_download_status(), "SUCCESS");
}

TEST_F(DataSourceManagerJob, APermanentDatafeedGapDoesNotBlockANewerExtension) {
    write_hour_ticks(tick_folder() / "EURUSD_a_ticks.vaza", "EURUSD", data_source_manager_test_hours_from(data_source_manager_test_at(15, 10), 1), "LEGACY");
    write_hour_ticks(tick_folder() / "EURUSD_b_ticks.vaza", "EURUSD", data_source_manager_test_hours_from(data_source_manager_test_at(15, 13), 1), "LEGACY");
    // 11:00 and 12:00 answer 404 for good; 14:00 is new.
    server.script("EURUSD", feed_path(15, 14), {{200, hour_body()}});
    auto m = manager("LEGACY");
    const auto results = run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 14));
    EXPECT_EQ(results.size(), 1U);
    EXPECT_EQ(m->last_download_status(), "PARTIAL");
    ASSERT_EQ(m->last_download_errors().size(), 1U);
    EXPECT_NE(m->last_download_errors()[0].find("No Dukascopy tick data found"), std::string::npos);
    const auto held = records();
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held[0].path.filename(), "EURUSD_a_ticks.vaza");
    EXPECT_EQ(held[0].tick_count, 6);
    EXPECT_EQ(m->last_download_paths().at("ticks"), held[0].path);
    ASSERT_TRUE(m->last_download_plan());
    ASSERT_EQ(m->last_download_plan()->missing.size(), 1U);
    EXPECT_EQ(m->last_download_plan()->missing[0].start(), data_source_manager_test_at(15, 11));
    EXPECT_TRUE(std::filesystem::exists(resume_file()));
    EXPECT_EQ(stages().back(), "partial");
    EXPECT_EQ(payloads.back()["message"],
              "[DUKASCOPY] Incomplete - valid coverage was preserved; 1 missing range(s) remain resumable");
    const auto metrics = m->last_job_metrics();
    EXPECT_EQ(metrics["requested_required_hours"], 5);
    EXPECT_EQ(metrics["already_covered_hours"], 2);
    EXPECT_EQ(metrics["useful_successful_hours"], 1);
    EXPECT_EQ(metrics["unresolved_required_hours"], 2);
    EXPECT_EQ(m->last_routing_trace()["provider_calls"], (core::Json{{"LEGACY", 2}, {"REZIR", 0}}));
    EXPECT_EQ(events(m->last_routing_trace()).front(), "legacy_primary");

    // The only range bringing nothing, with no dataset: the failure propagates.
    std::filesystem::remove_all(tick_folder());
    EXPECT_THROW((void)run(*m, data_source_manager_test_at(15, 11), end_of_hour(15, 12)), NoTickDataError);
}

TEST_F(DataSourceManagerJob, ExplicitRezirRunsThePlanOnRezirAndRecordsItsFailures) {
    auto m = manager("rezir");
    (void)run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 11));
    EXPECT_EQ(m->last_download_status(), "SUCCESS");
    EXPECT_EQ(events(m->last_routing_trace()), (std::vector<std::string>{"explicit_rezir", "complete"}));
    EXPECT_EQ(m->last_routing_trace()["provider_calls"], (core::Json{{"LEGACY", 0}, {"REZIR", 1}}));
    const auto metrics = m->last_job_metrics();
    EXPECT_EQ(metrics["backend"], "REZIR");
    EXPECT_EQ(metrics["provider_requests_started"], 1);
    EXPECT_EQ(metrics["total_wall_seconds"], 0.25);
    ASSERT_EQ(metrics["backend_runs"].size(), 1U);
    EXPECT_EQ(metrics["backend_runs"][0]["request_metrics"].size(), 1U);
    ASSERT_EQ(records().size(), 1U);
    EXPECT_TRUE(server.requests().empty());

    // A failing Rezir call: one errors line; FAILURE, also beside a dataset: it fetched no hour.
    for (const bool with_dataset : {true, false}) {
        SCOPED_TRACE(with_dataset);
        std::filesystem::remove_all(tick_folder());
        if (with_dataset) {
            write_hour_ticks(tick_folder() / "EURUSD_a_ticks.vaza", "EURUSD", data_source_manager_test_hours_from(data_source_manager_test_at(15, 10), 1), "LEGACY");
        }
        rezir->mode = FakeRezirDownloader::Mode::FAIL;
        (void)run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 12));
        EXPECT_EQ(m->last_download_errors(), std::vector<std::string>{"ValueError: Rezir service answered 503."});
        EXPECT_EQ(m->last_download_status(), "FAILURE");
        EXPECT_EQ(events(m->last_routing_trace()).back(), "explicit_rezir_incomplete");
    }
}

TEST_F(DataSourceManagerJob, RecentHealthEvidenceSendsALegacyJobToTheRezirAdmission) {
    health.mark_legacy_degraded();
    health.mark_rezir_healthy();
    auto m = manager("LEGACY");
    (void)run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 11));
    EXPECT_EQ(m->last_download_status(), "SUCCESS");
    EXPECT_EQ(events(m->last_routing_trace()),
              (std::vector<std::string>{"recent_health_admission", "rezir_admission_succeeded", "complete"}));
    EXPECT_EQ(m->last_routing_trace()["events"][0]["ttl_seconds"], 120.0);
    EXPECT_EQ(m->last_routing_trace()["provider_calls"], (core::Json{{"LEGACY", 0}, {"REZIR", 2}}));
    EXPECT_EQ(rezir->calls.front(), std::pair(data_source_manager_test_at(15, 10), end_of_hour(15, 10)));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(records().size(), 1U);

    // An admission call that returns without the hour stops the routing.
    std::filesystem::remove_all(tick_folder());
    rezir->mode = FakeRezirDownloader::Mode::RETURN_WITHOUT_PUBLISHING;
    (void)run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 11));
    EXPECT_EQ(m->last_routing_trace()["state"], "STOPPED");
    EXPECT_EQ(m->last_routing_trace()["events"].back()["error"], "canonical admission hour remained missing");
    EXPECT_EQ(m->last_download_status(), "FAILURE");
}

TEST_F(DataSourceManagerJob, AFailureStormOnTheSecondRangeHandsTheRestToRezirAfterAnAdmissionHour) {
    for (const int h : {0, 2, 19}) {
        write_hour_ticks(tick_folder() / fmt::format("EURUSD_{:02d}_ticks.vaza", h), "EURUSD", data_source_manager_test_hours_from(data_source_manager_test_at(15, h), 1),
                         "LEGACY");
    }
    // Missing: 01:00 (delivered), 03:00-18:59 (every hour busy), 20:00-23:59.
    server.script("EURUSD", feed_path(15, 1), {{200, hour_body()}});
    for (int h = 3; h < 19; ++h) {
        server.script("EURUSD", feed_path(15, h), {{503, "busy"}});
    }
    auto m = manager("LEGACY", true, std::nullopt, [](DukascopyDownloaderSettings& s) {
        s.worker_count = 8;
        const auto real = performance_clock();
        const double origin = real();
        s.clock = [real, origin] { return origin + (real() - origin) * 20.0; };
    });
    (void)run(*m, data_source_manager_test_at(15, 0), end_of_hour(15, 23));
    const auto trace = m->last_routing_trace();
    EXPECT_EQ(events(trace), (std::vector<std::string>{"legacy_primary", "legacy_breaker",
                                                       "rezir_admission_succeeded", "complete"}));
    EXPECT_EQ(trace["switch_count"], 1);
    EXPECT_EQ(trace["provider_calls"], (core::Json{{"LEGACY", 2}, {"REZIR", 3}}));
    EXPECT_EQ(trace["health"]["legacy_degraded"], true);
    EXPECT_EQ(trace["health"]["rezir_healthy"], true);
    EXPECT_EQ(rezir->calls.front().first, data_source_manager_test_at(15, 3));
    EXPECT_NE(std::find(stages().begin(), stages().end(), "fallback"), stages().end());
    // The third range was never asked of the datafeed.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.path.find("/15/20h"), std::string::npos) << request.path;
    }
    EXPECT_EQ(m->last_download_status(), "SUCCESS");
    EXPECT_EQ(records().size(), 1U);
}

TEST_F(DataSourceManagerJob, CancellationBeforeOrDuringAJob) {
    auto m = manager("REZIR");
    core::CancellationFlag cancelled;
    cancelled.cancel();
    EXPECT_TRUE(run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 11), &cancelled).empty());
    EXPECT_EQ(m->last_download_status(), "IDLE");
    EXPECT_FALSE(std::filesystem::exists(config() / "dataset_catalogue.json"));

    write_hour_ticks(tick_folder() / "EURUSD_a_ticks.vaza", "EURUSD", data_source_manager_test_hours_from(data_source_manager_test_at(15, 10), 1), "LEGACY");
    core::CancellationFlag during;
    rezir->on_download = [&] { during.cancel(); };
    const auto results = run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 12), &during);
    EXPECT_EQ(results.size(), 1U);
    // No merge: the new file stays beside the old one; the resume file holds the initial plan.
    EXPECT_EQ(records().size(), 2U);
    EXPECT_TRUE(m->last_job_metrics().empty());
    std::ifstream resume(resume_file());
    const auto plan = core::Json::parse(resume);
    EXPECT_EQ(plan["missing"][0]["start"], "2024-01-15T11:00:00");
}

TEST_F(DataSourceManagerJob, WithoutARezirBackendTheStandInFailsLikeAnyRezirCall) {
    auto m = manager("REZIR", false);
    (void)run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 11));
    ASSERT_EQ(m->last_download_errors().size(), 1U);
    EXPECT_TRUE(m->last_download_errors()[0].ends_with(": The Rezir backend is not available yet."));
    EXPECT_EQ(m->last_download_status(), "FAILURE");
}

TEST_F(DataSourceManagerJob, AutoDownloadHistoryUsesTheDatafeed) {
    server.script("EURUSD", feed_path(15, 10), {{200, hour_body()}});
    auto m = manager("AUTO");
    (void)m->download_history("Dukascopy", "EURUSD", "M1", ts(data_source_manager_test_at(15, 10)), ts(end_of_hour(15, 10)));
    EXPECT_EQ(m->download_source("Dukascopy").last_backend(), "LEGACY");
    EXPECT_EQ(m->last_download_status(), "SUCCESS");
    EXPECT_FALSE(server.requests().empty());
    ASSERT_TRUE(m->last_download_paths().at("candles"));
    EXPECT_EQ(m->save_history({}, "EURUSD", "M1", "Dukascopy"), *m->last_download_paths().at("candles"));
}

// A saved history killed at each step of its publication leaves no file of
// its name, or the whole file; never an empty or partial one.
TEST_F(DataSourceManagerJob, SavedHistoryKilledAtEachStepLeavesNothingOrTheWholeFile) {
    auto m = manager("LEGACY");
    const auto reference = m->save_history({}, "EURUSD", "M1", "Local File");
    std::ifstream reference_in(reference, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(reference_in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(whole.empty());
    const auto folder = reference.parent_path();
    std::filesystem::remove(reference);
    const auto saved_files = [&] {
        std::vector<std::filesystem::path> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with("EURUSD_M1_local_file_")) {
                out.push_back(entry.path());
            }
        }
        return out;
    };
    using core::PublicationStep;
    for (const auto step : {PublicationStep::TEMP_WRITTEN, PublicationStep::SYNCED, PublicationStep::BEFORE_RENAME,
                            PublicationStep::RENAMED}) {
        const tav::test::KillPoint point{step, "EURUSD_M1_local_file_*"};
        SCOPED_TRACE(::testing::PrintToString(point));
        for (const auto& file : saved_files()) {
            std::filesystem::remove(file);
        }
        ASSERT_EQ(tav::test::run_killed_at(point, [&] { (void)m->save_history({}, "EURUSD", "M1", "Local File"); }),
                  tav::test::KillOutcome::KILLED);
        const auto left = saved_files();
        ASSERT_EQ(left.size(), step == PublicationStep::RENAMED ? 1U : 0U);
        for (const auto& file : left) {
            std::ifstream in(file, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), whole);
        }
        const auto next = m->save_history({}, "EURUSD", "M1", "Local File");
        EXPECT_TRUE(std::filesystem::exists(next));
    }
}

TEST_F(DataSourceManagerJob, SavedHistoryNeverReplacesAnEarlierSaveAndAnotherDataFolderKeepsItsOwnConfig) {
    auto m = manager("LEGACY");
    const auto first = m->save_history({}, "EURUSD", "M1", "Local File");
    const auto second = m->save_history({}, "EURUSD", "M1", "Local File");
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_TRUE(first.filename().string().starts_with("EURUSD_M1_local_file_"));
    EXPECT_THROW((void)m->save_history({}, "EUR\\USD", "M1", "Local File"), core::ValueError);

    const auto other = root / "elsewhere";
    auto o = manager("LEGACY", true, other);
    EXPECT_EQ(o->config_folder(), other / "Config");
    EXPECT_EQ(m->config_folder(), config());
}

TEST_F(DataSourceManagerJob, ASecondJobOnTheSymbolWaitsForTheFirstThreads) {
    write_hour_ticks(tick_folder() / "EURUSD_a_ticks.vaza", "EURUSD", data_source_manager_test_hours_from(data_source_manager_test_at(15, 10), 2), "LEGACY");
    auto m = manager("LEGACY");
    auto held = locks.acquire(tick_folder(), "eurusd", core::NeverCancelled{});
    ASSERT_TRUE(held);
    std::thread job([&] { (void)run(*m, data_source_manager_test_at(15, 10), end_of_hour(15, 11)); });
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_FALSE(std::filesystem::exists(config() / "dataset_catalogue.json"));
    held.reset();
    job.join();
    EXPECT_EQ(m->last_download_status(), "SUCCESS");
}

TEST(LocalCsvHelpers, ReadAndUniteTables) {
    const auto folder = std::filesystem::temp_directory_path() / "tav_dsm_local_csv";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.csv") << "time,bid\n1,1.1\n";
    std::ofstream(folder / "b.csv") << "time,ask\n2,1.2\n";
    DataSourceManagerOptions o;
    o.data_folder = folder;
    o.user_data = storage::UserDataManager(storage::ApplicationLayout::from_project_root(folder / "root"));
    o.preferred_dukascopy_backend = "LEGACY";
    o.rezir_factory = installed_rezir_downloader_factory();
    DataSourceManager m(std::move(o));
    const auto united = m.load_local_csv_components({folder / "a.csv", folder / "b.csv"});
    EXPECT_EQ(united.columns, (std::vector<std::string>{"time", "bid", "ask"}));
    EXPECT_EQ(united.rows, (std::vector<std::vector<std::string>>{{"1", "1.1", ""}, {"2", "", "1.2"}}));
    EXPECT_THROW((void)m.load_local_csv_components({}), core::ValueError);
    EXPECT_THROW((void)m.load_local_csv(""), core::ValueError);
    EXPECT_THROW((void)m.load_local_csv(folder / "missing.csv"), core::FileNotFoundError);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tav::providers::dukascopy

namespace tav::providers::dukascopy {
namespace {

// Folding a symbol's candle files of one timeframe into its main file: which
// files take part, which one keeps its name, which row wins, and what is left.

namespace fs = std::filesystem;

class CandleFileFoldTest : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& text, int age_seconds) {
        fs::create_directories(candles);
        const fs::path path = candles / name;
        std::ofstream(path, std::ios::binary) << text;
        // Written longer ago the larger the age: the fold orders files by when they were written.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
    }
    void write_metadata(const std::string& name, const core::Json& value) {
        storage::write_json_atomically(metadata / (fs::path(name).stem().string() + ".metadata.json"), value);
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(candles)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    [[nodiscard]] std::string read(const std::string& name) const {
        std::ifstream in(candles / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    [[nodiscard]] CandleFoldResult fold(std::optional<fs::path> tick_file = std::nullopt) const {
        return fold_candle_files({candles, metadata, "EURUSD", "M1", std::move(tick_file)});
    }

    storage::testing::TempFolder temp;
    fs::path candles = temp.path() / "Candle";
    fs::path metadata = temp.path() / "Config" / "metadata";
};

constexpr const char* FOLD_HEADER = "time,open,high,low,close,volume\n";

TEST_F(CandleFileFoldTest, HoursFetchedAgainJoinTheMainFileWhichKeepsItsNameAndNewerRowsWin) {
    // The main file misses 10:00 and holds a stale 11:00; the retried hour brings both.
    write("EURUSD_2024-01-02_2024-01-02_M1.csv",
          std::string(FOLD_HEADER) + "2024-01-02 09:59:00,1.1,1.2,1.0,1.15,3.0\n2024-01-02 11:00:00,9,9,9,9,1\n", 30);
    write("EURUSD_2024-01-02_2024-01-02_100000-105959_M1.csv",
          std::string(FOLD_HEADER) + "2024-01-02T10:00:00,1.2,1.3,1.1,1.25,\n2024-01-02 11:00:00,1.3,1.4,1.2,1.35,2.0\n",
          10);
    write_metadata("EURUSD_2024-01-02_2024-01-02_M1.csv", {{"provider", "dukascopy"},
                                                           {"start_date", "2024-01-02"},
                                                           {"end_date", "2024-01-02"},
                                                           {"record_count", 2}});
    write_metadata("EURUSD_2024-01-02_2024-01-02_100000-105959_M1.csv", {{"provider", "dukascopy"}});
    // Not the symbol's, not the timeframe's, not the downloader's name: never touched.
    write("GBPUSD_2024-01-02_2024-01-02_M1.csv", std::string(FOLD_HEADER) + "2024-01-02 10:00:00,1,1,1,1,1\n", 5);
    write("EURUSD_2024-01-02_2024-01-02_H1.csv", std::string(FOLD_HEADER) + "2024-01-02 10:00:00,1,1,1,1,1\n", 5);
    write("EURUSD_0001-01-01_9999-12-31_M1__dukascopy_canonical.csv",
          std::string(FOLD_HEADER) + "2024-01-02 10:00:00,1,1,1,1,1\n", 5);

    const CandleFoldResult result = fold(fs::path("/any/Tick/EURUSD_2024-01-02_2024-01-02_ticks.vaza"));
    ASSERT_TRUE(result.path.has_value());
    EXPECT_EQ(result.path->filename(), "EURUSD_2024-01-02_2024-01-02_M1.csv");
    EXPECT_EQ(result.rows, 3U);
    ASSERT_EQ(result.folded.size(), 1U);
    EXPECT_EQ(names(), (std::vector<std::string>{"EURUSD_0001-01-01_9999-12-31_M1__dukascopy_canonical.csv",
                                                 "EURUSD_2024-01-02_2024-01-02_H1.csv",
                                                 "EURUSD_2024-01-02_2024-01-02_M1.csv",
                                                 "GBPUSD_2024-01-02_2024-01-02_M1.csv"}));
    // One time form, rows in time order, the later file's 11:00.
    EXPECT_EQ(read("EURUSD_2024-01-02_2024-01-02_M1.csv"),
              std::string(FOLD_HEADER) +
                  "2024-01-02 09:59:00,1.1,1.2,1.0,1.15,3.0\n2024-01-02 10:00:00,1.2,1.3,1.1,1.25,\n"
                  "2024-01-02 11:00:00,1.3,1.4,1.2,1.35,2.0\n");
    EXPECT_FALSE(fs::exists(metadata / "EURUSD_2024-01-02_2024-01-02_100000-105959_M1.metadata.json"));
    const core::Json kept = core::read_json_file(metadata / "EURUSD_2024-01-02_2024-01-02_M1.metadata.json");
    EXPECT_EQ(kept["start_date"], "2024-01-02");
    EXPECT_EQ(kept["end_date"], "2024-01-02");
    // What the library counts and the spans it lists are those of the folded rows.
    EXPECT_EQ(kept["record_count"], 3);
    const auto segments = storage::coverage_segments_from_metadata(kept);
    ASSERT_TRUE(segments) << kept.dump();
    EXPECT_EQ(storage::coverage_segments_text(*segments), "2024-01-02 to 2024-01-02");
}

TEST_F(CandleFileFoldTest, FilesOutsideTheDownloadersFormStayAsTheyAre) {
    struct Case {
        const char* name;
        std::string other;       // the second file's text
        core::Json other_meta;   // its metadata
        bool folded;
    };
    const Case cases[] = {
        {"a retried hour", std::string(FOLD_HEADER) + "2024-01-03 10:00:00,1,1,1,1,1\n", core::Json::object(), true},
        {"another header", "Date,Open,High,Low,Close\n2024-01-03,1,1,1,1\n", core::Json::object(), false},
        {"a time that does not read", std::string(FOLD_HEADER) + "yesterday,1,1,1,1,1\n", core::Json::object(), false},
        {"another provider's file", std::string(FOLD_HEADER) + "2024-01-03 10:00:00,1,1,1,1,1\n",
         core::Json{{"provider", "histdata"}}, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(candles);
        fs::remove_all(metadata);
        const std::string main_text = std::string(FOLD_HEADER) + "2024-01-02 10:00:00,1.1,1.2,1.0,1.15,3\n";
        write("EURUSD_2024-01-02_2024-01-02_M1.csv", main_text, 30);
        write("EURUSD_2024-01-03_2024-01-03_100000-105959_M1.csv", c.other, 10);
        if (!c.other_meta.empty()) write_metadata("EURUSD_2024-01-03_2024-01-03_100000-105959_M1.csv", c.other_meta);

        const CandleFoldResult result = fold();
        ASSERT_TRUE(result.path.has_value()) << c.name;
        EXPECT_EQ(result.path->filename(), "EURUSD_2024-01-02_2024-01-02_M1.csv") << c.name;
        EXPECT_EQ(fs::exists(candles / "EURUSD_2024-01-03_2024-01-03_100000-105959_M1.csv"), !c.folded) << c.name;
        EXPECT_EQ(read("EURUSD_2024-01-02_2024-01-02_M1.csv") == main_text, !c.folded) << c.name;
    }
}

TEST_F(CandleFileFoldTest, NothingToFoldLeavesTheFolderAlone) {
    EXPECT_FALSE(fold().path.has_value());  // no folder
    const std::string text = std::string(FOLD_HEADER) + "2024-01-02 10:00:00,1,1,1,1,1\n";
    write("EURUSD_2024-01-02_2024-01-02_M1.csv", text, 10);
    const CandleFoldResult one = fold();
    ASSERT_TRUE(one.path.has_value());
    EXPECT_TRUE(one.folded.empty());
    EXPECT_EQ(read("EURUSD_2024-01-02_2024-01-02_M1.csv"), text);
}

}  // namespace
}  // namespace tav::providers::dukascopy
