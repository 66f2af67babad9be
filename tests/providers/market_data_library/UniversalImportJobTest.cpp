// One import through the manager: progress never falls and its last steps
// read as validation and publication; every returned result finishes.
#include "providers/market_data_library/UniversalImportJob.hpp"

#include <gtest/gtest.h>

#include "providers/ImportTestSupport.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::providers {
namespace {

TEST(UniversalImportRelay, PercentNeverFallsAndTheLastStepsReadAsPublication) {
    HistoricalDataManager manager;
    UniversalImportJob job(manager, imports::ImportSource{});
    struct Case {
        core::Json report;
        core::Json shown;
    };
    const std::vector<Case> cases = {
        {{{"stage", "reading"}, {"percent", 30.6}}, {{"stage", "reading"}, {"percent", 30}}},
        {{{"stage", "reading"}, {"percent", 10}}, {{"stage", "reading"}, {"percent", 30}}},
        {{{"stage", "reading"}}, {{"stage", "reading"}, {"percent", 30}}},
        {{{"stage", "reading"}, {"percent", ""}}, {{"stage", "reading"}, {"percent", 30}}},
        {{{"stage", "importing"}, {"percent", 250}},
         {{"stage", "validating_and_publishing"},
          {"percent", 100},
          {"validation_task", "Validating and publishing imported data"}}},
        {{{"stage", "completed"}, {"percent", 100}, {"validation_task", "Checking"}},
         {{"stage", "validating_and_publishing"}, {"percent", 100}, {"validation_task", "Checking"}}},
        {nullptr, {{"percent", 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report.dump());
        EXPECT_EQ(job.relay(c.report), c.shown);
    }
}

class UniversalImportJobTest : public storage::testing::RepositoryTest {
protected:
    imports::testing::ImportTempFolder files_;
    HistoricalDataManager manager_{[this] {
        HistoricalDataManager::Collaborators parts;
        parts.repository = &repository;
        return parts;
    }()};

    static imports::ImportOptions eurusd() {
        imports::ImportOptions options;
        options.symbol_id = "EURUSD";
        options.market_id = core::MarketId::FOREX;
        options.exchange_id = core::ExchangeId::FOREX_VIRTUAL;
        options.timezone = {imports::ImportTimezoneMode::UTC, "UTC", "", imports::empty_metadata()};
        return options;
    }
};

TEST_F(UniversalImportJobTest, EveryReturnedResultFinishesAndOnlySuccessReachesOneHundred) {
    struct Case {
        const char* name;
        std::string bytes;
        bool success;
    };
    for (const Case& c : {Case{"ticks", imports::testing::tick_file(300, 0, "2024-01-02"), true},
                          Case{"broken", "x\n", false}}) {
        SCOPED_TRACE(c.name);
        UniversalImportJob job(manager_, imports::ImportSource::from_path(files_.write(std::string(c.name) + ".csv", c.bytes)),
                               eurusd());
        std::vector<core::Json> mappings;
        std::vector<bool> finished;
        std::vector<std::string> failed;
        job.run({[&](const core::Json& mapping) { mappings.push_back(mapping); },
                 [&](const imports::ImportResult& result) { finished.push_back(result.success); },
                 [&](const std::string& message) { failed.push_back(message); }});
        EXPECT_EQ(finished, std::vector<bool>{c.success});
        EXPECT_TRUE(failed.empty());
        std::int64_t highest = 0;
        for (const auto& mapping : mappings) {
            EXPECT_GE(mapping.at("percent").get<std::int64_t>(), highest) << mapping.dump();
            highest = mapping.at("percent").get<std::int64_t>();
        }
        const bool completed = !mappings.empty() && mappings.back().value("stage", "") == "completed";
        EXPECT_EQ(completed, c.success);
        if (completed) {
            EXPECT_EQ(mappings.back(), (core::Json{{"percent", 100},
                                                   {"stage", "completed"},
                                                   {"validation_task", "Repository update and verification complete"}}));
        }
    }
}

TEST_F(UniversalImportJobTest, ARaisedFailureIsReportedOnceAsFailed) {
    HistoricalDataManager unconnected;
    UniversalImportJob job(unconnected, imports::ImportSource::from_path(files_.write("a.csv", "x\n")));
    std::vector<std::string> outcomes;
    job.run({{}, [&](const imports::ImportResult&) { outcomes.emplace_back("finished"); },
             [&](const std::string& message) { outcomes.push_back(message); }});
    EXPECT_EQ(outcomes, std::vector<std::string>{"A repository is required to create ImportSession instances."});
}

}  // namespace
}  // namespace tav::providers
