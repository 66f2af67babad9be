// Verification of catalogue entries against their recorded evidence, the
// repair issues and plans built from them, and the symbol operations.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Errors.hpp"
#include "core/Sha256.hpp"
#include "providers/historical_data_acquisition/AcquisitionTestSupport.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_sdk/StubProvider.hpp"

namespace tav::providers {
namespace {

namespace fs = std::filesystem;
using storage::testing::at;

HistoricalDatasetMetadata entry(std::string id, std::optional<fs::path> path = std::nullopt) {
    HistoricalDatasetMetadata made;
    made.dataset_id = std::move(id);
    made.dataset_name = "EURUSD M1 ohlcv";
    made.provider_id = "feed";
    made.market_id = "forex";
    made.exchange_id = "forex";
    made.symbol_id = "EURUSD";
    made.timeframe = "M1";
    made.data_type = storage::UniversalRecordType::OHLCV;
    made.storage_location = std::move(path);
    made.status = DatasetStatus::AVAILABLE;
    made.coverage.start_datetime = at("2024-01-01T00:00");
    made.coverage.end_datetime = at("2024-01-31T00:00");
    made.coverage.health = CoverageHealth::COMPLETE;
    return made;
}

class VerificationTest : public ::testing::Test {
protected:
    HistoricalDataManager manager_with(std::vector<HistoricalDatasetMetadata> entries) {
        HistoricalDataManager::Collaborators parts;
        parts.catalog = HistoricalDatasetCatalog(std::move(entries));
        auto registry = std::make_shared<ProviderRegistry>();
        auto descriptor = fakes::make_descriptor("feed", "Feed");
        descriptor.capabilities.supported = {ProviderCapability::HISTORICAL_DOWNLOAD, ProviderCapability::OHLCV};
        descriptor.authentication_type = AuthenticationType::PUBLIC;
        registry->register_provider(std::make_shared<fakes::StubProvider>(descriptor));
        parts.provider_registry = registry;
        return HistoricalDataManager(std::move(parts));
    }
    storage::testing::TempFolder temp;
};

TEST_F(VerificationTest, ChecksReportTheirFindings) {
    const fs::path file = temp.path() / "EURUSD_M1.csv";
    std::ofstream(file) << "time,open,high,low,close,volume\r\n";
    HistoricalDatasetMetadata no_exchange = entry("a", file);
    no_exchange.exchange_id.clear();
    no_exchange.market_id.clear();
    HistoricalDatasetMetadata container = entry("b", temp.path() / "EURUSD_ticks.vaza");
    container.vaza_version.reset();
    HistoricalDatasetMetadata deleted = entry("c", temp.path() / "gone.csv");
    deleted.status = DatasetStatus::MISSING;
    HistoricalDataManager manager = manager_with({no_exchange, container, deleted, entry("d", file)});

    const VerificationResult metadata = manager.verify_dataset("a");
    EXPECT_EQ(metadata.status, VerificationStatus::FAILED);
    EXPECT_EQ(metadata.errors, std::vector<std::string>{"Dataset metadata is missing: market, exchange."});

    EXPECT_EQ(manager.plan_verification("b").checks,
              (std::vector<VerificationCheck>{VerificationCheck::INTEGRITY, VerificationCheck::COVERAGE,
                                              VerificationCheck::VAZA, VerificationCheck::METADATA,
                                              VerificationCheck::VERSION}));
    const VerificationResult notice = manager.verify_dataset("b");
    EXPECT_EQ(notice.status, VerificationStatus::NOTICE);
    EXPECT_EQ(notice.notices, std::vector<std::string>{"VAZA version metadata is not available."});

    const VerificationResult missing = manager.verify_dataset("c", {VerificationCheck::HASH});
    EXPECT_EQ(missing.status, VerificationStatus::FAILED);
    EXPECT_TRUE(missing.hash_sha256.empty());
    EXPECT_EQ(missing.errors, std::vector<std::string>{"Dataset file is not available for hash verification."});

    const VerificationResult hashed = manager.verify_dataset("d", {VerificationCheck::HASH});
    EXPECT_EQ(hashed.status, VerificationStatus::PASSED);
    EXPECT_EQ(hashed.hash_sha256, core::sha256_hex("time,open,high,low,close,volume\r\n"));
    EXPECT_EQ(manager.latest_verification("d")->hash_sha256, hashed.hash_sha256);
    EXPECT_THROW((void)manager.verify_dataset("nope"), core::KeyError);

    // A failed verification becomes an integrity issue carrying its errors.
    const auto issues = manager.discover_repair_issues();
    const auto integrity = std::find_if(issues.begin(), issues.end(), [](const RepairIssue& issue) {
        return issue.issue_id == "a:integrity";
    });
    ASSERT_NE(integrity, issues.end());
    EXPECT_EQ(integrity->diagnostics, metadata.errors);
    EXPECT_EQ(integrity->dataset_name, "EURUSD \u2014 Candle Data");
}

TEST_F(VerificationTest, RepairPlansCoverOnlyTheGaps) {
    HistoricalDatasetMetadata foreign = entry("f");
    foreign.provider_id = "unregistered";
    HistoricalDataManager manager = manager_with({entry("e"), foreign});

    const RepairPlan covered = manager.plan_repair("e", at("2024-01-05T00:00"), at("2024-01-20T00:00"));
    EXPECT_TRUE(covered.missing_ranges.empty());
    EXPECT_TRUE(covered.download_plans.empty());
    EXPECT_FALSE(covered.executable);

    const RepairPlan extended = manager.plan_repair("e", at("2024-01-20T00:00"), at("2024-02-10T00:00"));
    ASSERT_EQ(extended.missing_ranges.size(), 1U);
    // Inclusive ranges: the gap starts one instant after the covered end.
    EXPECT_EQ(extended.missing_ranges[0].first.epoch_us(), at("2024-01-31T00:00").epoch_us());
    EXPECT_EQ(extended.missing_ranges[0].second, at("2024-02-10T00:00"));
    ASSERT_EQ(extended.download_plans.size(), 1U);
    EXPECT_EQ(extended.download_plans[0].request.options().at("repair_gap_index"), 1);
    EXPECT_TRUE(extended.merge_required);
    EXPECT_TRUE(extended.executable);

    const RepairPlan unplannable = manager.plan_repair("f", at("2024-01-20T00:00"), at("2024-02-10T00:00"));
    EXPECT_EQ(unplannable.warnings,
              std::vector<std::string>{"Provider descriptor is not registered; repair download planning is unavailable."});
    EXPECT_FALSE(unplannable.executable);
}

TEST_F(VerificationTest, CoverageMergesTheMatchingEntries) {
    HistoricalDatasetMetadata later = entry("h");
    later.coverage.start_datetime = at("2024-01-15T00:00");
    later.coverage.end_datetime = at("2024-02-15T00:00");
    later.timeframe = "H1";
    HistoricalDataManager manager = manager_with({entry("e"), later});
    const DatasetCoverageSummary summary = manager.coverage_for(" eurusd ");
    EXPECT_EQ(summary.health, CoverageHealth::COMPLETE);
    EXPECT_EQ(summary.start_datetime->epoch_us(), at("2024-01-01T00:00").epoch_us());
    EXPECT_EQ(summary.end_datetime->epoch_us(), at("2024-02-15T00:00").epoch_us());
    EXPECT_EQ(summary.available_timeframes, (std::vector<std::string>{"H1", "M1"}));
    EXPECT_EQ(manager.coverage_for("GBPUSD").health, CoverageHealth::MISSING);
    EXPECT_EQ(manager.diagnostics().at("dataset_count"), 2);
}

// A canonical candle file without readable dates is listed over the span its
// name gives, 0001-01-01 to 9999-12-31: far beyond the nanosecond times the
// coverage and the repair plans are reckoned in.
TEST_F(VerificationTest, CoverageBeyondTheNanosecondRangeIsTakenAtItsEnds) {
    HistoricalDatasetMetadata canonical = entry("c");
    canonical.coverage.start_datetime = at("0001-01-01T00:00");
    canonical.coverage.end_datetime = at("9999-12-31T00:00");
    HistoricalDataManager manager = manager_with({canonical, entry("e")});
    const DatasetCoverageSummary summary = manager.coverage_for("EURUSD");
    EXPECT_EQ(summary.health, CoverageHealth::COMPLETE);
    EXPECT_EQ(summary.start_datetime->wall_clock().time_since_epoch(),
              std::chrono::duration_cast<core::Microseconds>(core::Nanoseconds::min()));
    EXPECT_EQ(summary.end_datetime->wall_clock().time_since_epoch(),
              std::chrono::duration_cast<core::Microseconds>(core::Nanoseconds::max()));
    EXPECT_TRUE(manager.plan_repair("c", at("2024-01-01T00:00"), at("2024-02-01T00:00")).missing_ranges.empty());
}

TEST_F(VerificationTest, SymbolOperationsNeedTheRepositoryToDelete) {
    HistoricalDataManager manager = manager_with({entry("g")});
    EXPECT_THROW((void)manager.delete_symbol_data("EURUSD"), core::ValueError);
    EXPECT_TRUE(manager.verify_symbol_data("eurusd"));
    EXPECT_FALSE(manager.verify_symbol_data("GBPUSD"));
}

}  // namespace
}  // namespace tav::providers
