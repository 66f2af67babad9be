// Preparing one dataset's conversion packs: the account currency, the request
// the manager gets, the one trace stage, and failure before any trace.
#include "providers/market_data_library/ForexConversionPreparationJob.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "storage/RepositoryFixture.hpp"

namespace tav::providers {
namespace {

using storage::testing::at;

class RecordingCoverage final : public ForexConversionCoverageService {
public:
    std::optional<ConversionCoverageRange> range;
    bool prepare_fails = false;
    std::vector<ForexConversionCoverageRequest> requests;

    [[nodiscard]] std::optional<ConversionCoverageRange> conversion_coverage_range(
        const HistoricalDatasetMetadata&) const override {
        return range;
    }
    instruments::FxcpPreparationResult prepare_forex_conversion_coverage(
        const ForexConversionCoverageRequest& request) override {
        requests.push_back(request);
        if (prepare_fails) {
            throw std::runtime_error("Historical conversion preparation is not configured.");
        }
        instruments::FxcpPreparationResult result;
        result.status = "trade_ready";
        return result;
    }
};

HistoricalDatasetMetadata eurjpy_ticks() {
    HistoricalDatasetMetadata dataset;
    dataset.dataset_id = "dataset-0123456789abcdef";
    dataset.symbol_id = "EURJPY";
    dataset.provider_id = "Dukascopy";
    dataset.coverage.start_datetime = at("2024-01-02T00:00");
    dataset.coverage.end_datetime = at("2024-01-05T00:00");
    return dataset;
}

std::vector<std::string> trace_lines(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(folder)) {
        return lines;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".txt") {
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

TEST(ForexConversionPreparationJobTest, TheAccountCurrencyIsTrimmedAndUpperCased) {
    RecordingCoverage coverage;
    for (const auto& [given, kept] : std::vector<std::pair<std::string, std::string>>{
             {" eur ", "EUR"}, {"", "USD"}, {"   ", "USD"}, {"Gbp", "GBP"}}) {
        EXPECT_EQ(ForexConversionPreparationJob(coverage, eurjpy_ticks(), given).account_currency(), kept) << given;
    }
}

TEST(ForexConversionPreparationJobTest, PreparesTheDatasetsRangeAndTracesTheStage) {
    storage::testing::TempFolder temp;
    RecordingCoverage coverage;
    coverage.range = ConversionCoverageRange{at("2024-01-02T00:00"), at("2024-01-04T23:59")};
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored file" : "no location");
        HistoricalDatasetMetadata dataset = eurjpy_ticks();
        if (stored) {
            dataset.storage_location = "/library/Tick/EURJPY_ticks.vaza";
        }
        std::vector<std::string> outcomes;
        ForexConversionPreparationJob(coverage, dataset, " eur ", temp.path())
            .run({[&](const instruments::FxcpPreparationResult& result) { outcomes.push_back(result.status); },
                  [&](const std::string& message) { outcomes.push_back("failed " + message); }});
        EXPECT_EQ(outcomes, std::vector<std::string>{"trade_ready"});
        const ForexConversionCoverageRequest& asked = coverage.requests.back();
        EXPECT_EQ(asked.symbol, "EURJPY");
        EXPECT_EQ(asked.start_datetime, coverage.range->start);
        EXPECT_EQ(asked.end_datetime, coverage.range->end);
        EXPECT_EQ(asked.account_currencies, std::vector<std::string>{"EUR"});
        EXPECT_EQ(asked.dataset_key, stored ? "/library/Tick/EURJPY_ticks.vaza" : "dataset-0123456789abcdef");
        EXPECT_EQ(asked.primary_provider_id, "Dukascopy");
    }
    const auto lines = trace_lines(temp.path());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Prepare FXCP UI Operation"), std::string::npos);
    EXPECT_NE(lines.back().find("fxcp_coverage_end"), std::string::npos);
}

TEST(ForexConversionPreparationJobTest, FailuresAreReportedOnceAndNoRangeFailsBeforeAnyTrace) {
    storage::testing::TempFolder temp;
    RecordingCoverage coverage;
    std::vector<std::string> outcomes;
    const ForexConversionPreparationJob::Events events{
        [&](const instruments::FxcpPreparationResult&) { outcomes.emplace_back("finished"); },
        [&](const std::string& message) { outcomes.push_back(message); }};

    ForexConversionPreparationJob(coverage, eurjpy_ticks(), "USD", temp.path()).run(events);
    EXPECT_EQ(outcomes, std::vector<std::string>{"The selected dataset has no usable FXCP coverage range."});
    EXPECT_TRUE(trace_lines(temp.path()).empty());
    EXPECT_TRUE(coverage.requests.empty());

    coverage.range = ConversionCoverageRange{at("2024-01-02T00:00"), at("2024-01-04T23:59")};
    coverage.prepare_fails = true;
    outcomes.clear();
    ForexConversionPreparationJob(coverage, eurjpy_ticks(), "USD", temp.path()).run(events);
    EXPECT_EQ(outcomes, std::vector<std::string>{"Historical conversion preparation is not configured."});
}

}  // namespace
}  // namespace tav::providers
