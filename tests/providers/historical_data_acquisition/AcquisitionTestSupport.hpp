// providers/historical_data_acquisition/AcquisitionTestSupport.hpp
//
// Test support for the first-generation layer and the acquisition pipeline:
// a scripted Dukascopy orchestrator that writes a small real VAZA container
// through the storage writer and reports the status it was given (it never
// pretends to download), a repository over a temporary workspace, and small
// builders of requests and tick datasets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "providers/data_providers/BI5DataProvider.hpp"
#include "providers/data_providers/DataProviderRegistry.hpp"
#include "providers/historical_data_acquisition/AcquisitionJob.hpp"
#include "providers/historical_data_acquisition/AcquisitionStages.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers::acquisition::testing {

namespace fs = std::filesystem;
using storage::RecordTimestamp;
using storage::testing::at;

//! What the scripted orchestrator writes and reports.
struct OrchestratorScript {
    std::string status = "SUCCESS";
    bool writes_ticks = true;
    bool writes_candles = false;
    std::vector<storage::CoverageRange> missing;
    core::Json metrics = core::Json{{"provider_calls", 1}};
};

//! What the factory and the job were handed.
struct OrchestratorCalls {
    std::vector<std::pair<fs::path, std::string>> built;  //!< data folder, backend
    std::vector<std::string> symbols;
    std::vector<std::string> timeframes;
};

//! A valid 50-tick container from 2024-01-02T00:00Z, provider "Dukascopy".
inline void write_ticks(const fs::path& path, const std::string& symbol) {
    std::vector<storage::VAZATickRecord> records;
    for (std::int64_t i = 0; i < 50; ++i) {
        records.push_back({1'704'153'600'000'000'000LL + i * 1'000'000'000LL, 1.1, 1.1002, 1.0});
    }
    const core::Json metadata{{"symbol", symbol},
                              {"provider", "Dukascopy"},
                              {"timeframe", "Tick"},
                              {"total_tick_count", records.size()},
                              {"start_timestamp", "2024-01-02T00:00:00"},
                              {"end_timestamp", "2024-01-03T00:00:00"}};
    storage::OVTBinaryWriter writer(path, metadata);
    writer.open();
    writer.write_records(records);
    writer.close();
}

class ScriptedOrchestrator final : public data_providers::IDukascopyOrchestrator {
public:
    ScriptedOrchestrator(fs::path data_folder, OrchestratorScript script, OrchestratorCalls& calls)
        : data_folder_(std::move(data_folder)), script_(std::move(script)), calls_(calls) {}

    std::vector<core::CandleSeries> download_missing_history(std::string_view source, std::string_view symbol,
                                                             std::string_view timeframe, RecordTimestamp start,
                                                             RecordTimestamp end,
                                                             const data_providers::ProgressCallback& progress,
                                                             const core::CancellationToken*) override {
        EXPECT_EQ(source, "Dukascopy");
        calls_.symbols.emplace_back(symbol);
        calls_.timeframes.emplace_back(timeframe);
        if (progress) {
            progress(core::Json{{"stage", "downloading"}});
        }
        paths_ = {{"ticks", std::nullopt}, {"tick_csv", std::nullopt}, {"candles", std::nullopt},
                  {"binary", std::nullopt}};
        if (script_.writes_ticks) {
            const fs::path path = data_folder_ / "Tick" / (std::string(symbol) + "_2024-01-02_2024-01-03_ticks.vaza");
            fs::create_directories(path.parent_path());
            write_ticks(path, std::string(symbol));
            paths_["ticks"] = path;
        }
        if (script_.writes_candles) {
            paths_["candles"] = data_folder_ / "Candle" / (std::string(symbol) + "_M1.csv");
        }
        plan_ = storage::DownloadPlan{std::string(symbol), "Dukascopy",
                                      storage::CoverageRange(core::to_utc_time_ns(start.utc()), core::to_utc_time_ns(end.utc())),
                                      {}, script_.missing};
        return {core::CandleSeries{}};
    }
    [[nodiscard]] data_providers::ProviderOutputPaths last_download_paths() const override { return paths_; }
    [[nodiscard]] std::string last_download_status() const override { return script_.status; }
    [[nodiscard]] core::Json last_job_metrics() const override { return script_.metrics; }
    [[nodiscard]] std::optional<storage::DownloadPlan> last_download_plan() const override { return plan_; }

private:
    fs::path data_folder_;
    OrchestratorScript script_;
    OrchestratorCalls& calls_;
    data_providers::ProviderOutputPaths paths_;
    std::optional<storage::DownloadPlan> plan_;
};

//! A BI5DataProvider whose orchestrations follow `script`.
inline std::shared_ptr<data_providers::BI5DataProvider> scripted_provider(OrchestratorScript script,
                                                                          OrchestratorCalls& calls,
                                                                          std::string backend = "REZIR") {
    return std::make_shared<data_providers::BI5DataProvider>(
        std::move(backend), [script, &calls](const fs::path& data_folder, std::string_view preferred) {
            calls.built.emplace_back(data_folder, std::string(preferred));
            return std::make_unique<ScriptedOrchestrator>(data_folder, script, calls);
        });
}

//! A repository over a temporary workspace and a tick request for it.
class AcquisitionTest : public storage::testing::RepositoryTest {
protected:
    [[nodiscard]] AcquisitionRequest request(std::string symbol = "EURUSD") {
        AcquisitionRequest made;
        made.repository = &repository;
        made.market_id = core::MarketId::FOREX;
        made.exchange_id = core::ExchangeId::FOREX_VIRTUAL;
        made.symbol_id = std::move(symbol);
        made.provider_id = "Dukascopy";
        made.start_datetime = at("2024-01-02T00:00");
        made.end_datetime = at("2024-01-03T00:00");
        return made;
    }
};

//! `count` ticks one second apart from 2024-01-02T00:00Z.
inline storage::UniversalDataset tick_dataset(std::size_t count, const std::string& symbol = "EURUSD",
                                              storage::RecordTypeValue type = storage::UniversalRecordType::TICK) {
    storage::DatasetMetadata metadata(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, symbol, "csv", "UTC",
                                      "Tick", type);
    storage::RecordSchema schema = storage::tick_schema();
    schema.record_type = type;
    std::vector<storage::TickRecord> records;
    records.reserve(count);
    const core::UtcTime first = at("2024-01-02T00:00").utc();
    for (std::size_t i = 0; i < count; ++i) {
        const double bid = 1.1 + 0.00001 * static_cast<double>(i % 100);
        records.emplace_back(RecordTimestamp::aware(first + std::chrono::seconds(i)), bid, bid + 0.0002,
                             static_cast<double>(i % 7));
    }
    return storage::UniversalDataset(std::move(metadata), std::move(schema)).with_records(std::move(records));
}

//! An acquiring stage that hands a ready universal dataset to the later
//! stages, the way an import adapter does.
class DatasetStage final : public NamedAcquisitionStage {
public:
    explicit DatasetStage(storage::UniversalDataset dataset)
        : NamedAcquisitionStage("import_adapter", "Import Adapter", AcquisitionStatus::ACQUIRING),
          dataset_(std::move(dataset)) {}
    PipelineStageResult execute(AcquisitionContext& context) override {
        context.provider_id = "csv";
        context.universal_dataset = dataset_;
        return stage_result(*this);
    }

private:
    storage::UniversalDataset dataset_;
};

//! The import-style pipeline: `first`, then validation through registration.
inline AcquisitionPipeline storing_pipeline(StagePointer first) {
    return AcquisitionPipeline({std::move(first), std::make_shared<ValidationStage>(),
                                std::make_shared<NormalizationStage>(), std::make_shared<VAZAIntegrationStage>(),
                                std::make_shared<DatasetRegistrationStage>()});
}

}  // namespace tav::providers::acquisition::testing
