// The executor and the job: stopping at the first failure or cancellation,
// the stage records they leave, and the final status the provider's outcome
// gives (a provider that reports failure never ends a job as a success).
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/Errors.hpp"
#include "instruments/SymbolRegistry.hpp"
#include "providers/historical_data_acquisition/AcquisitionTestSupport.hpp"

namespace tav::providers::acquisition {
namespace {

namespace fs = std::filesystem;
using testing::AcquisitionTest;
using testing::OrchestratorCalls;
using testing::OrchestratorScript;
using testing::scripted_provider;

class ThrowingStage final : public NamedAcquisitionStage {
public:
    explicit ThrowingStage(std::string message = "stage broke")
        : NamedAcquisitionStage("boom", "Boom", AcquisitionStatus::RESOLVING_PROVIDER), message_(std::move(message)) {}
    PipelineStageResult execute(AcquisitionContext&) override { throw std::runtime_error(message_); }

private:
    std::string message_;
};

class RefusingValidator final : public AcquisitionValidator {
public:
    [[nodiscard]] ValidationSummary validate(const AcquisitionRequest&, const AcquiredData& data) const override {
        EXPECT_NE(data.provider_result, nullptr);
        return ValidationSummary{false, {"looked odd"}, {}, {}};
    }
};

class JobTest : public AcquisitionTest {
protected:
    data_providers::DataProviderRegistry registry_with(OrchestratorScript script) {
        data_providers::DataProviderRegistry registry;
        registry.register_provider(scripted_provider(std::move(script), calls));
        return registry;
    }
    OrchestratorCalls calls;
};

TEST_F(JobTest, FirstStageThatThrowsEndsTheJobWithOneRecord) {
    AcquisitionJob job(request(), nullptr, nullptr, nullptr, nullptr, nullptr,
                       AcquisitionPipeline({std::make_shared<ThrowingStage>(), std::make_shared<ValidationStage>()}));
    const AcquisitionResult result = job.run();
    EXPECT_EQ(result.status, AcquisitionStatus::FAILED);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errors, std::vector<std::string>{"stage broke"});
    ASSERT_EQ(result.stage_results.size(), 1U);
    ASSERT_EQ(result.stage_metrics.size(), 1U);
    EXPECT_TRUE(result.stage_metrics[0].failure);
    EXPECT_EQ(result.stage_metrics[0].error_count, 1);
    EXPECT_EQ(result.provider_id, "Dukascopy");
    EXPECT_EQ(job.status(), AcquisitionStatus::FAILED);
    const auto& entries = job.logger().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().stage, AcquisitionStatus::FAILED);
    EXPECT_EQ(entries.back().metadata.at("stage_id"), "boom");
}

TEST_F(JobTest, AStageFailureReachesErrorsAndLogRedacted) {
    struct Case {
        const char* thrown;
        const char* kept;
    };
    for (const Case& c : {Case{"GET https://feed.example/ticks?api_key=SECRET123 failed",
                               "GET https://feed.example/ticks?[redacted] failed"},
                          Case{"refused: access_token=abcdef123456", "refused: access_token=[redacted]"}}) {
        AcquisitionJob job(request(), nullptr, nullptr, nullptr, nullptr, nullptr,
                           AcquisitionPipeline({std::make_shared<ThrowingStage>(c.thrown)}));
        const AcquisitionResult result = job.run();
        EXPECT_EQ(result.errors, std::vector<std::string>{c.kept}) << c.thrown;
        ASSERT_FALSE(job.logger().entries().empty());
        EXPECT_EQ(job.logger().entries().back().message, c.kept) << c.thrown;
    }
}

TEST_F(JobTest, UnknownProviderFailsTheResolutionStage) {
    AcquisitionRequest unknown = request();
    unknown.provider_id = "csv";
    const AcquisitionResult result = AcquisitionJob(unknown).run();
    EXPECT_EQ(result.status, AcquisitionStatus::FAILED);
    EXPECT_EQ(result.errors, std::vector<std::string>{"Unsupported data provider: csv"});
    EXPECT_EQ(result.provider_id, "csv");
}

TEST_F(JobTest, CancelledBeforeTheRunStopsAtTheFirstStage) {
    const auto registry = registry_with(OrchestratorScript{});
    core::CancellationFlag token;
    AcquisitionJob job(request(), &registry);
    job.cancel(&token);
    const AcquisitionResult result = job.run({}, &token);
    EXPECT_EQ(result.status, AcquisitionStatus::CANCELLED);
    EXPECT_FALSE(result.success);
    ASSERT_EQ(result.stage_results.size(), 1U);
    EXPECT_EQ(result.stage_results[0].stage_id, "provider_resolution");
    EXPECT_EQ(result.stage_results[0].outcome, PipelineStageOutcome::CANCELLED);
    EXPECT_TRUE(result.stage_metrics.empty());
    EXPECT_TRUE(calls.built.empty());
}

TEST_F(JobTest, ProviderOutcomeDecidesTheFinalStatus) {
    struct Case {
        const char* provider_status;
        bool writes_ticks;
        AcquisitionStatus status;
        bool success;
        const char* authoritative;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"SUCCESS", true, AcquisitionStatus::COMPLETED, true, "success", {}},
        {"", true, AcquisitionStatus::COMPLETED, true, "success", {}},
        {"PARTIAL", true, AcquisitionStatus::PARTIAL, true, "partial", {}},
        // The orchestration's "FAILURE": incomplete and no tick file at all.
        {"FAILURE", false, AcquisitionStatus::FAILED, false, "failure",
         {"Provider acquisition reported an unsuccessful result."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider_status);
        OrchestratorScript script;
        script.status = c.provider_status;
        script.writes_ticks = c.writes_ticks;
        const auto registry = registry_with(script);
        const AcquisitionResult result = AcquisitionJob(request(), &registry).run();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.output_metadata.at("authoritative_status"), c.authoritative);
        EXPECT_EQ(result.stage_results.size(), 7U);
        EXPECT_EQ(result.vaza.selected_path.has_value(), c.writes_ticks);
        EXPECT_EQ(result.dataset.registered, c.writes_ticks);
        EXPECT_EQ(std::any_cast<data_providers::DownloadProviderResult>(result.provider_result).status,
                  *c.provider_status == '\0' ? "SUCCESS" : c.provider_status);
    }
}

TEST_F(JobTest, DownloadedTicksAreRecordedAndRegistered) {
    const auto registry = registry_with(OrchestratorScript{});
    const AcquisitionResult result = AcquisitionJob(request(), &registry).run();
    ASSERT_TRUE(result.vaza.selected_path);
    EXPECT_EQ(result.dataset.dataset_path, result.vaza.selected_path);
    EXPECT_EQ(result.statistics.at("files"), 1);
    EXPECT_EQ(result.statistics.at("bytes_written"), fs::file_size(*result.vaza.selected_path));
    EXPECT_EQ(result.statistics.at("stage_count"), 7);
    ASSERT_TRUE(result.metrics && result.metrics->completed_at);
    EXPECT_EQ(result.output_metadata.at("missing_ranges"), core::Json::array());
    EXPECT_TRUE(fs::exists(metadata_of(result.vaza.selected_path->stem().string())));
}

TEST_F(JobTest, RegistrationSwitchedOffIsSkipped) {
    const auto registry = registry_with(OrchestratorScript{});
    const AcquisitionResult result = AcquisitionJob(request(), &registry).run({}, nullptr, false);
    EXPECT_EQ(result.status, AcquisitionStatus::COMPLETED);
    EXPECT_EQ(result.stage_results.back().outcome, PipelineStageOutcome::SKIPPED);
    EXPECT_TRUE(result.stage_metrics.back().skipped);
    EXPECT_FALSE(result.dataset.registered);
}

TEST_F(JobTest, ValidationRefusalStopsBeforeStoring) {
    const auto registry = registry_with(OrchestratorScript{});
    const AcquisitionResult result =
        AcquisitionJob(request(), &registry, nullptr, std::make_shared<RefusingValidator>()).run();
    EXPECT_EQ(result.status, AcquisitionStatus::FAILED);
    EXPECT_EQ(result.errors, std::vector<std::string>{"Acquisition validation failed."});
    EXPECT_EQ(result.warnings, std::vector<std::string>{"looked odd"});
    EXPECT_EQ(result.stage_results.size(), 4U);
    EXPECT_FALSE(result.dataset.registered);
}

TEST_F(JobTest, ProviderSymbolOptionBeatsTheSymbolRegistry) {
    instruments::CanonicalSymbol eurusd;
    eurusd.symbol_id = "EURUSD";
    eurusd.metadata.display_name = "Euro";
    instruments::SymbolProviderMapping mapping;
    mapping.provider_id = "Duka Scopy";
    mapping.provider_symbol = "EUR-USD.D";
    eurusd.provider_mappings = {mapping};
    const instruments::SymbolRegistry symbols({eurusd});
    const auto registry = registry_with(OrchestratorScript{});

    EXPECT_EQ(AcquisitionJob(request(), &registry, &symbols).run().provider_symbol, "EUR-USD.D");
    AcquisitionRequest forced = request();
    forced.options["provider_symbol"] = "EURUSD.X";
    EXPECT_EQ(AcquisitionJob(forced, &registry, &symbols).run().provider_symbol, "EURUSD.X");
    EXPECT_EQ(AcquisitionJob(request("GBPUSD"), &registry, &symbols).run().provider_symbol, "GBPUSD");
    EXPECT_EQ(calls.symbols, (std::vector<std::string>{"EUR-USD.D", "EURUSD.X", "GBPUSD"}));
}

}  // namespace
}  // namespace tav::providers::acquisition
