// The first-generation Dukascopy provider: estimates, the local plan, and the
// download through a (scripted) orchestration.
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "providers/historical_data_acquisition/AcquisitionTestSupport.hpp"

namespace tav::providers::data_providers {
namespace {

namespace fs = std::filesystem;
using acquisition::testing::AcquisitionTest;
using acquisition::testing::OrchestratorCalls;
using acquisition::testing::OrchestratorScript;
using acquisition::testing::scripted_provider;
using storage::RecordTimestamp;
using storage::testing::at;

TEST(BI5DataProviderEstimates, WorkedExamples) {
    struct Case {
        const char* start;
        const char* end;
        const char* backend;
        std::int64_t hours;
        std::int64_t bytes;
        std::pair<std::int64_t, std::int64_t> byte_range;
        std::pair<std::int64_t, std::int64_t> minute_range;
        std::int64_t minutes;
    };
    const Case cases[] = {
        {"2024-01-01T00:00", "2024-01-01T23:00", "REZIR", 24, 294912, {3440640, 5160960}, {1, 1}, 1},
        {"2024-01-01T00:00", "2024-01-01T23:00", "LEGACY", 24, 294912, {294912, 294912}, {2, 2}, 2},
        {"2024-01-01T00:00", "2024-01-07T23:00", "rezir", 168, 168 * 12288, {168 * 143360, 168 * 215040}, {1, 2}, 2},
        {"2024-01-01T00:00", "2024-01-07T23:00", "AUTO", 168, 168 * 12288, {168 * 12288, 168 * 12288}, {14, 14}, 14},
        {"2023-01-01T00:00", "2023-12-31T23:00", "REZIR", 8760, 8760 * 12288, {8760 * 143360, 8760 * 215040},
         {26, 59}, 42},
        {"2023-01-01T00:00", "2023-12-31T23:00", "LEGACY", 8760, 8760 * 12288, {8760 * 12288, 8760 * 12288},
         {730, 730}, 730},
        // 2.5 minutes round to the even neighbour.
        {"2024-01-01T00:00", "2024-01-02T05:00", "LEGACY", 30, 30 * 12288, {30 * 12288, 30 * 12288}, {2, 2}, 2},
        // Minutes within the hour do not count: 10:59 to 11:00 spans two hours.
        {"2024-01-01T10:59", "2024-01-01T11:00", "REZIR", 2, 2 * 12288, {2 * 143360, 2 * 215040}, {1, 1}, 1},
        {"2024-01-01T11:00", "2024-01-01T10:59", "REZIR", 0, 0, {0, 0}, {1, 1}, 1},
        {"2024-01-01T11:00", "2024-01-01T10:59", "LEGACY", 0, 0, {0, 0}, {1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " .. " + c.end + " " + c.backend);
        const BI5DataProvider provider(c.backend);
        const RecordTimestamp start = at(c.start);
        const RecordTimestamp end = at(c.end);
        EXPECT_EQ(requested_hour_count(start, end), c.hours);
        EXPECT_EQ(provider.estimate_download_bytes(start, end), c.bytes);
        EXPECT_EQ(provider.estimate_download_bytes_range(start, end), c.byte_range);
        EXPECT_EQ(provider.estimate_download_minutes_range(start, end), c.minute_range);
        EXPECT_EQ(provider.estimate_download_minutes(start, end), c.minutes);
    }
}

TEST(BI5DataProviderEstimates, ForwardersUseTheDefaultProviderWhateverTheChoice) {
    const RecordTimestamp start = at("2024-01-01T00:00");
    const RecordTimestamp end = at("2024-01-01T23:00");
    EXPECT_EQ(estimate_download_bytes(start, end), 294912);
    EXPECT_EQ(estimate_download_minutes(start, end), 1);
}

TEST(BI5DataProviderMetadata, DescribesTheDukascopyFeed) {
    const BI5DataProvider provider("LEGACY");
    const DataProviderMetadata& metadata = provider.metadata();
    EXPECT_EQ(metadata.provider_id, ProviderId::DUKASCOPY);
    EXPECT_EQ(metadata.description, "Existing BI5 historical Forex/CFD data provider.");
    // The backend entry names the feed family, not the constructor's choice.
    EXPECT_EQ(metadata.metadata.at("backend"), "BI5");
    EXPECT_TRUE(metadata.capabilities.supports("tick_data"));
    EXPECT_TRUE(metadata.capabilities.supports(ProviderCapability::REPLAY_READY));
    EXPECT_FALSE(metadata.capabilities.supports("level_2_data"));
    EXPECT_FALSE(metadata.capabilities.supports("Tick Data"));
    EXPECT_TRUE(metadata.supports_download);
    EXPECT_FALSE(metadata.supports_import || metadata.supports_streaming || metadata.supports_authentication);
}

class BI5DataProviderDownload : public AcquisitionTest {};

TEST_F(BI5DataProviderDownload, TickRequestSelectsTheTickFileAndCarriesTheOutcome) {
    OrchestratorCalls calls;
    OrchestratorScript script;
    script.status = "PARTIAL";
    script.missing = {storage::CoverageRange(core::to_utc_time_ns(at("2024-01-02T05:00").utc()),
                                             core::to_utc_time_ns(at("2024-01-02T06:00").utc()))};
    const auto provider = scripted_provider(script, calls, "LEGACY");
    DownloadProviderRequest download{&repository, "EURUSD", "tick", "M1", at("2024-01-02T00:00"),
                                     at("2024-01-03T00:00")};
    int progress_calls = 0;
    const DownloadProviderResult result =
        provider->download_history(download, [&](const core::Json&) { ++progress_calls; });

    ASSERT_EQ(calls.built.size(), 1U);
    EXPECT_EQ(calls.built[0].first, repository.storage_path());
    EXPECT_EQ(calls.built[0].second, "LEGACY");
    EXPECT_EQ(calls.timeframes, std::vector<std::string>{"M1"});
    EXPECT_EQ(progress_calls, 1);
    ASSERT_TRUE(result.selected_path);
    EXPECT_EQ(result.selected_path, result.paths.at("ticks"));
    EXPECT_TRUE(fs::exists(*result.selected_path));
    EXPECT_FALSE(result.paths.at("candles"));
    EXPECT_EQ(result.status, "PARTIAL");
    EXPECT_EQ(result.metrics, (core::Json{{"provider_calls", 1}}));
    ASSERT_EQ(result.missing_ranges.size(), 1U);
    EXPECT_EQ(result.missing_ranges[0].at("start"), "2024-01-02T05:00:00");
    EXPECT_EQ(result.frames.size(), 1U);
}

TEST_F(BI5DataProviderDownload, CandleRequestWithoutCandleFileHasNoSelectedPathButListsTheTicks) {
    OrchestratorCalls calls;
    const auto provider = scripted_provider(OrchestratorScript{}, calls);
    const DownloadProviderResult result = provider->download_history(
        {&repository, "EURUSD", "candle", "H1", at("2024-01-02T00:00"), at("2024-01-03T00:00")});
    EXPECT_FALSE(result.selected_path);
    EXPECT_TRUE(result.paths.at("ticks"));
    EXPECT_EQ(result.status, "SUCCESS");
}

TEST_F(BI5DataProviderDownload, RefusedWithoutRepositoryOrOrchestration) {
    const DownloadProviderRequest download{&repository, "EURUSD", "tick", "M1", at("2024-01-02T00:00"),
                                           at("2024-01-03T00:00")};
    const DukascopyOrchestratorFactory previous = installed_dukascopy_orchestrator_factory();
    install_dukascopy_orchestrator_factory({});
    BI5DataProvider unwired;
    EXPECT_THROW((void)unwired.download_history(download), core::RuntimeError);

    OrchestratorCalls calls;
    install_dukascopy_orchestrator_factory([&calls](const fs::path& folder, std::string_view backend) {
        calls.built.emplace_back(folder, std::string(backend));
        return std::make_unique<acquisition::testing::ScriptedOrchestrator>(folder, OrchestratorScript{}, calls);
    });
    EXPECT_TRUE(unwired.download_history(download).selected_path);
    EXPECT_EQ(calls.built.at(0).second, "REZIR");
    install_dukascopy_orchestrator_factory(previous);

    DownloadProviderRequest without_repository = download;
    without_repository.repository = nullptr;
    EXPECT_THROW((void)unwired.download_history(without_repository), core::ValueError);
}

TEST_F(BI5DataProviderDownload, PlanComesFromTheTickFolderCoverage) {
    OrchestratorCalls calls;
    const auto provider = scripted_provider(OrchestratorScript{}, calls);
    // The container written covers 2024-01-02T00:00 to 2024-01-03T00:00.
    (void)provider->download_history(
        {&repository, "EURUSD", "tick", "M1", at("2024-01-02T00:00"), at("2024-01-03T00:00")});

    const auto plan = provider->plan_download(&repository, "eurusd", at("2024-01-01T00:00"), at("2024-01-03T00:00"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->symbol, "EURUSD");
    EXPECT_EQ(plan->provider, "Dukascopy");
    EXPECT_EQ(plan->existing.size(), 1U);
    ASSERT_EQ(plan->missing.size(), 1U);
    EXPECT_EQ(plan->missing[0].end(), core::to_utc_time_ns(at("2024-01-02T00:00").utc()) - core::Nanoseconds{1});

    EXPECT_FALSE(provider->plan_download(nullptr, "EURUSD", at("2024-01-01T00:00"), at("2024-01-02T00:00")));
    // An end before the start is a value failure, answered with no plan.
    EXPECT_FALSE(provider->plan_download(&repository, "EURUSD", at("2024-01-03T00:00"), at("2024-01-02T00:00")));
}

}  // namespace
}  // namespace tav::providers::data_providers
