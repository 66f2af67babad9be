// One planned download through the provider runtime and into the library:
// the progress it shows, the outcome it records, the one terminal event it
// reports, and cancellation at each point that matters.
#include "providers/market_data_library/ProviderRuntimeDownloadJob.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "providers/market_data_library/DownloadJobTestSupport.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"

namespace tav::providers {
namespace {

using namespace std::chrono_literals;
using testing::DownloadJobTest;
using testing::RecordedEvents;
using ::testing::HasSubstr;

using Terminals = std::vector<std::pair<std::string, std::string>>;

bool any_file_in(const std::filesystem::path& folder) {
    return std::filesystem::exists(folder) && !std::filesystem::is_empty(folder);
}

ProviderExecutionProgress progress_event(ProviderRuntimeStage stage) {
    return ProviderExecutionProgress{.execution_id = "run",
                                     .provider_id = "feed",
                                     .stage = stage,
                                     .timestamp = storage::testing::at("2024-01-02T00:00")};
}

TEST(ProviderRuntimeDownloadRelay, PercentNeverFallsAndStaysBelowTheFinalHundred) {
    HistoricalDataManager manager;
    ProviderRuntimeDownloadJob job(manager, testing::unrecorded_download());
    struct Case {
        std::optional<double> percent;
        ProviderRuntimeStage stage;
        std::string message;
        storage::MetadataMap metadata;
        std::int64_t shown;
        const char* stage_text;
        const char* speed;
    };
    const std::vector<Case> cases = {
        {40.7, ProviderRuntimeStage::DOWNLOADING, "Window 1", {}, 40, "downloading", "Window 1"},
        // A new plan window starting again at 0.
        {0.0, ProviderRuntimeStage::DOWNLOADING, "", {{"chunk_current", 2}, {"chunk_total", 3}}, 40, "downloading",
         "Running... Chunk 2 of 3."},
        {std::nullopt, ProviderRuntimeStage::PIPELINE_PROCESSING, "Merging", {{"chunk_current", ""}}, 40,
         "pipeline processing", "Merging"},
        {100.0, ProviderRuntimeStage::COMPLETED, "done", {{"bytes_downloaded", 1536}}, 99, "post_processing",
         "Provider transfer complete; processing downloaded data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        ProviderExecutionProgress event = progress_event(c.stage);
        event.message = c.message;
        event.percent = c.percent;
        event.metadata = c.metadata;
        const core::Json mapping = job.relay(event);
        EXPECT_EQ(mapping.at("percent"), c.shown);
        EXPECT_EQ(mapping.at("stage"), c.stage_text);
        if (c.metadata.contains("bytes_downloaded")) {
            // Bytes that arrived give a transfer rate, whatever the stage says.
            EXPECT_TRUE(mapping.at("speed").get<std::string>().ends_with("/s")) << mapping.at("speed");
        } else {
            EXPECT_EQ(mapping.at("speed"), c.speed);
        }
        EXPECT_EQ(mapping.at("remaining_size"), "Calculating...");
        EXPECT_EQ(mapping.at("eta"), "Calculating...");
    }
    ProviderExecutionProgress last = progress_event(ProviderRuntimeStage::DOWNLOADING);
    last.metadata = {{"bytes_downloaded", 1536}, {"chunk_current", 2}, {"chunk_total", 3}};
    const core::Json mapping = job.relay(last);
    EXPECT_EQ(mapping.at("downloaded_size"), "1.5 KB");
    EXPECT_EQ(mapping.at("chunk_current"), 2);
    EXPECT_EQ(mapping.at("chunk_total"), 3);
}

TEST_F(DownloadJobTest, ACompletedDownloadIsPublishedAndEndsAtOneHundred) {
    provider->step = testing::delivers();
    ProviderRuntimeDownloadJob job(*manager, planned);
    RecordedEvents recorded;
    job.run(recorded.events<ProviderRuntimeDownloadJob::Events>());

    EXPECT_EQ(recorded.terminal_events(), (Terminals{{"finished", "EURUSD"}}));
    EXPECT_EQ(job.authoritative_status(), "completed");
    EXPECT_EQ(record().status, DownloadLifecycleStatus::COMPLETED);
    EXPECT_TRUE(any_file_in(candles()));

    const auto mappings = recorded.all_mappings();
    ASSERT_GE(mappings.size(), 3u);
    std::int64_t highest = 0;
    for (std::size_t i = 0; i + 1 < mappings.size(); ++i) {
        const auto percent = mappings[i].at("percent").get<std::int64_t>();
        EXPECT_GE(percent, highest) << mappings[i].dump();
        EXPECT_LE(percent, 99) << mappings[i].dump();
        highest = percent;
    }
    const core::Json& last = mappings.back();
    EXPECT_EQ(last.at("percent"), 100);
    EXPECT_EQ(last.at("stage"), "completed");
    EXPECT_EQ(last.at("speed"), "Completed");
    EXPECT_EQ(last.at("downloaded_size"), "2.0 KB");
    EXPECT_EQ(last.at("remaining_size"), "0 B");
    EXPECT_EQ(last.at("eta"), "0m 0s");

    // The publication's own stages, with their report's keys kept.
    const auto publication = std::find_if(mappings.begin(), mappings.end(), [](const core::Json& m) {
        return m.value("stage", "") == "repository_publication" && m.value("status", "") == "completed";
    });
    ASSERT_NE(publication, mappings.end());
    EXPECT_EQ(publication->at("speed"), "Repository Publication");
    EXPECT_EQ(publication->at("downloaded_size"), "Primary transfer complete");
    EXPECT_EQ(publication->at("remaining_size"), "Finalization in progress");
    EXPECT_EQ(publication->at("eta"), "Measuring...");
    EXPECT_TRUE(publication->contains("duration_seconds"));
}

TEST_F(DownloadJobTest, APartialDownloadFinishesWithItsMetricsAndTheResumeWords) {
    provider->step = testing::delivers("PARTIAL", {{"acquisition_metrics", {{"requested_required_hours", 24},
                                                                            {"unresolved_required_hours", 3}}}});
    ProviderRuntimeDownloadJob job(*manager, planned);
    RecordedEvents recorded;
    job.run(recorded.events<ProviderRuntimeDownloadJob::Events>());

    EXPECT_EQ(recorded.terminal_events(), (Terminals{{"finished", "EURUSD"}}));
    EXPECT_EQ(job.authoritative_status(), "partial");
    EXPECT_EQ(job.partial_metrics().at("unresolved_required_hours"), 3);
    EXPECT_EQ(record().status, DownloadLifecycleStatus::PARTIAL);
    const core::Json last = recorded.all_mappings().back();
    EXPECT_EQ(last.at("stage"), "partial");
    EXPECT_EQ(last.at("percent"), 100);
    EXPECT_EQ(last.at("speed"), "Incomplete - resume available");
}

TEST_F(DownloadJobTest, AFailedRunRecordsItsCheckpointAndOffersToResume) {
    provider->step = [](const HistoricalDataPlan&, const ProviderProgressCallback&,
                        const ProviderCancellationToken&) -> HistoricalDataResult {
        throw core::ValueError("Window payload is not a candle table.");
    };
    provider->checkpoint = {.resumable = true, .completed_windows = 2};
    planned.plan.windows.clear();
    ProviderRuntimeDownloadJob job(*manager, planned);
    RecordedEvents recorded;
    job.run(recorded.events<ProviderRuntimeDownloadJob::Events>());

    const auto terminals = recorded.terminal_events();
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0].first, "failed");
    EXPECT_THAT(terminals[0].second, HasSubstr("Window payload is not a candle table."));
    EXPECT_THAT(terminals[0].second,
                ::testing::EndsWith("\n\nValidated chunks were preserved. Start the same download again to resume."));
    EXPECT_EQ(job.authoritative_status(), "failed");

    const DownloadRequestRecord failed = record();
    EXPECT_EQ(failed.status, DownloadLifecycleStatus::FAILED);
    EXPECT_EQ(failed.metadata.at("resumable"), true);
    EXPECT_EQ(failed.metadata.at("chunks_completed"), 2);
    EXPECT_EQ(failed.metadata.at("chunks_total"), 1) << "a plan without windows is one chunk";
    EXPECT_EQ(failed.metadata.at("publication_result"), "not_published");
    EXPECT_TRUE(failed.metadata.contains("failure_category"));
    EXPECT_TRUE(failed.metadata.contains("finished_at"));
    const core::Json last = recorded.all_mappings().back();
    EXPECT_EQ(last.at("stage"), "failed");
    EXPECT_EQ(last.at("speed"), "Failed");
    EXPECT_EQ(last.at("remaining_size"), "Calculating...");
    EXPECT_FALSE(any_file_in(candles()));
}

TEST_F(DownloadJobTest, CancelledAfterTheTransferPublishesNothing) {
    ProviderRuntimeDownloadJob* running = nullptr;
    const auto deliver = testing::delivers();
    provider->step = [&](const HistoricalDataPlan& plan, const ProviderProgressCallback& progress,
                         const ProviderCancellationToken& token) {
        auto result = deliver(plan, progress, token);
        running->request_cancel();
        return result;
    };
    ProviderRuntimeDownloadJob job(*manager, planned);
    running = &job;
    RecordedEvents recorded;
    job.run(recorded.events<ProviderRuntimeDownloadJob::Events>());

    EXPECT_EQ(recorded.terminal_events(), (Terminals{{"cancelled", "EURUSD"}}));
    const DownloadRequestRecord cancelled = record();
    EXPECT_EQ(cancelled.status, DownloadLifecycleStatus::CANCELLED);
    EXPECT_EQ(cancelled.metadata.at("publication_result"), "not_published");
    EXPECT_FALSE(any_file_in(candles()));
    const core::Json last = recorded.all_mappings().back();
    EXPECT_EQ(last.at("stage"), "cancelled");
    EXPECT_EQ(last.at("speed"), "Cancelled");
}

ProviderFailure<core::ConnectionError> session_lapsed() {
    return ProviderFailure<core::ConnectionError>("session expired", {.authentication_required = true});
}

TEST_F(DownloadJobTest, ThreadsCancellingDuringTheReauthenticationWaitEndsCancelled) {
    provider->step = [](const HistoricalDataPlan&, const ProviderProgressCallback&,
                        const ProviderCancellationToken&) -> HistoricalDataResult { throw session_lapsed(); };
    ProviderRuntimeDownloadJob job(*manager, planned);
    RecordedEvents recorded;
    auto events = recorded.events<ProviderRuntimeDownloadJob::Events>();
    std::atomic<bool> asked{false};
    std::string asked_for;
    events.reauthentication_required = [&](const std::string& provider_id,
                                           std::shared_ptr<ProviderReauthenticationRequest>) {
        asked_for = provider_id;
        asked = true;
    };
    std::thread worker([&] { job.run(events); });
    while (!asked) {
        std::this_thread::sleep_for(1ms);
    }
    job.request_cancel();
    worker.join();

    EXPECT_EQ(asked_for, "feed");
    EXPECT_EQ(recorded.terminal_events(), (Terminals{{"cancelled", "EURUSD"}}));
    EXPECT_EQ(record().status, DownloadLifecycleStatus::CANCELLED);
}

TEST_F(DownloadJobTest, ThreadsAnAcceptedReauthenticationContinuesTheDownload) {
    const auto deliver = testing::delivers();
    provider->step = [&, first = true](const HistoricalDataPlan& plan, const ProviderProgressCallback& progress,
                                       const ProviderCancellationToken& token) mutable {
        if (std::exchange(first, false)) {
            throw session_lapsed();
        }
        return deliver(plan, progress, token);
    };
    ProviderRuntimeDownloadJob job(*manager, planned);
    RecordedEvents recorded;
    auto events = recorded.events<ProviderRuntimeDownloadJob::Events>();
    std::thread answering;
    events.reauthentication_required = [&](const std::string&, std::shared_ptr<ProviderReauthenticationRequest> request) {
        answering = std::thread([request] {
            std::this_thread::sleep_for(20ms);
            request->complete(true);
        });
    };
    job.run(events);
    answering.join();

    EXPECT_EQ(recorded.terminal_events(), (Terminals{{"finished", "EURUSD"}}));
    EXPECT_EQ(provider->downloads, 2);
}

TEST_F(DownloadJobTest, AFailureWhileRecordingAFailureStillEndsWithOneFailedEvent) {
    provider->step = [](const HistoricalDataPlan&, const ProviderProgressCallback&,
                        const ProviderCancellationToken&) -> HistoricalDataResult {
        throw core::ValueError("Window payload is not a candle table.");
    };
    provider->checkpoint_fails = true;
    ProviderRuntimeDownloadJob job(*manager, planned);
    RecordedEvents recorded;
    job.run(recorded.events<ProviderRuntimeDownloadJob::Events>());
    EXPECT_EQ(recorded.terminal_events(), (Terminals{{"failed", "Provider runtime execution failed."}}));
}

TEST_F(DownloadJobTest, AReceiverThatThrowsNeverEarnsASecondTerminalEvent) {
    provider->step = testing::delivers();
    ProviderRuntimeDownloadJob job(*manager, planned);
    RecordedEvents recorded;
    auto events = recorded.events<ProviderRuntimeDownloadJob::Events>();
    events.finished = [&](const std::string& symbol) {
        recorded.note("finished", symbol);
        throw std::runtime_error("window gone");
    };
    job.run(events);
    EXPECT_EQ(recorded.terminal_events(), (Terminals{{"finished", "EURUSD"}}));
}

TEST(ProviderRuntimeDownloadCancel, CancelSetsTheTokenAndShowsCancelling) {
    HistoricalDataManager manager;
    ProviderRuntimeDownloadJob job(manager, testing::unrecorded_download());
    std::vector<core::Json> shown;
    job.cancel([&](const core::Json& mapping) { shown.push_back(mapping); });
    EXPECT_TRUE(job.cancellation_token().is_cancelled());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (core::Json{{"percent", 0},
                                    {"stage", "cancelling"},
                                    {"downloaded_size", "0 B"},
                                    {"remaining_size", "Calculating..."},
                                    {"eta", "Calculating..."},
                                    {"speed", "Cancelling..."}}));
}

}  // namespace
}  // namespace tav::providers
