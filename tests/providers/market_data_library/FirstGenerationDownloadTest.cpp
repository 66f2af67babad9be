// The first-generation download's relay, states and the progress dialog's
// status line.
#include <gtest/gtest.h>

#include "providers/market_data_library/FirstGenerationDownloadJob.hpp"
#include "providers/market_data_library/FirstGenerationProgressText.hpp"

namespace tav::providers {
namespace {

TEST(FirstGenerationProgressText, EachStageHasItsWordsAndBusyNetworksAreNamed) {
    struct Case {
        core::Json mapping;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{{"stage", "retrying"}, {"attempt", 2}}, "Retrying (Attempt 2/3)..."},
        {{{"stage", "retrying"}}, "Retrying..."},
        {{{"stage", "server_busy"}, {"global_cooldown_seconds", 30}}, "Server Busy - retrying in 30s"},
        {{{"stage", "server_busy"}, {"global_cooldown_seconds", 0}}, "Server Busy - retrying..."},
        {{{"stage", "downloading"}, {"current_time", "2024-01-02T13:45:00+00:00"}}, "Downloading 2024-01-02 13:00..."},
        {{{"stage", "downloading"}, {"current_time", "not a time"}}, "Downloading..."},
        {{{"stage", "writing dataset"}}, "Writing dataset..."},
        {{{"stage", "partial"}, {"network_status", "Busy"}, {"active_worker_count", 3}, {"max_worker_count", 4}},
         "Incomplete - valid data saved; resume required."},
        {{{"stage", "odd"}, {"percent", 0}}, "Preparing Download..."},
        {{{"stage", "odd"}, {"percent", 12}}, "Downloading..."},
        {{{"stage", "downloading"},
          {"network_status", "Busy"},
          {"active_worker_count", 3},
          {"max_worker_count", 4},
          {"retry_queue_depth", 2}},
         "Downloading... (Busy: Workers 3/4, Retries 2)"},
        {{{"stage", "parsing"}, {"network_status", "Degraded"}, {"http_503_count", 5}, {"timeout_count", 1}},
         "Parsing ticks... (Degraded: 503 5, Timeouts 1)"},
        {{{"stage", "parsing"}, {"network_status", "Slow"}}, "Parsing ticks..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_generation_status_text(c.mapping, "UTC"), c.text) << c.mapping.dump();
    }
}

TEST(FirstGenerationDownload, StagesLeadToStatesAndUnknownStagesKeepTheState) {
    for (const auto& [stage, state] : std::vector<std::pair<const char*, const char*>>{
             {"server_busy", "DOWNLOADING"}, {"finalizing", "CANONICAL_MERGE"}, {"verifying", "UPDATING_METADATA"},
             {"writing_vaza", "WRITING_VAZA"}, {"partial", "PARTIAL"}, {"mystery", "PLANNING"}}) {
        EXPECT_EQ(FirstGenerationDownloadJob::state_from_stage(stage, "PLANNING"), state) << stage;
    }
}

TEST(FirstGenerationDownload, TheRelayWorksOutSizesAndPercentFromTheBytes) {
    FirstGenerationDownloadJob job({.symbol = "EURUSD"});
    const core::Json shown = job.relay({{"stage", "completed"}, {"downloaded_bytes", 512}, {"expected_bytes", 1024},
                                        {"hour", "kept"}});
    EXPECT_EQ(shown.at("percent"), 50);
    EXPECT_EQ(shown.at("stage"), "post_processing");
    EXPECT_EQ(shown.at("downloaded_size"), "512 B");
    EXPECT_EQ(shown.at("remaining_size"), "512 B");
    EXPECT_EQ(shown.at("remaining_bytes"), 512);
    EXPECT_EQ(shown.at("hour"), "kept");
    EXPECT_NE(shown.at("speed").get<std::string>().find("/s"), std::string::npos);
    EXPECT_EQ(job.state(), "POST_PROCESSING");

    const core::Json idle = job.relay({{"downloaded_bytes", 0}, {"expected_bytes", 0}, {"remaining_bytes", 0}});
    EXPECT_EQ(idle.at("speed"), "Starting...");
    EXPECT_EQ(idle.at("eta"), "0m 0s");
    EXPECT_FALSE(idle.contains("percent"));

    std::vector<core::Json> shown_on_cancel;
    job.cancel([&](const core::Json& mapping) { shown_on_cancel.push_back(mapping); });
    job.cancel([&](const core::Json& mapping) { shown_on_cancel.push_back(mapping); });
    ASSERT_EQ(shown_on_cancel.size(), 1u) << "only the first cancel acts";
    EXPECT_EQ(shown_on_cancel[0].at("stage"), "cancelling");
    EXPECT_EQ(job.state(), "CANCELLING");
    const core::Json late = job.relay({{"stage", "downloading"}, {"downloaded_bytes", 900}});
    EXPECT_EQ(late.at("stage"), "cancelling");
    EXPECT_EQ(late.at("speed"), "Cancelling...");
}

TEST(FirstGenerationDownload, WithoutARepositoryItFailsOnce) {
    FirstGenerationDownloadJob job({.symbol = "EURUSD"});
    std::vector<std::string> outcomes;
    job.run({{}, [&](const std::string&) { outcomes.emplace_back("finished"); },
             [&](const std::string&) { outcomes.emplace_back("cancelled"); },
             [&](const std::string& message) { outcomes.push_back(message); }});
    EXPECT_EQ(outcomes, std::vector<std::string>{"A repository is required to download historical data."});
    EXPECT_EQ(job.state(), "FAILED");
}

}  // namespace
}  // namespace tav::providers
