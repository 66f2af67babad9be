// bench/providers/DukascopyPlanningBench.cpp
//
// Planning a Dukascopy job over 20 years (about 175,000 hours) against a tick
// folder of 50 small containers (one week each, spread over the range): the
// discovery, the coverage plan and the provider-required plan that classifies
// every missing hour by the datafeed's market calendar. "ms_per_10k_hours" is
// the planning time per 10,000 hours of the range. Printed beside it, the
// discovery of the same 50 files alone. Files are in the page cache.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Uuid.hpp"
#include "providers/data_source_manager/DataSourceManager.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav;
namespace fs = std::filesystem;
using namespace std::chrono;

constexpr int FILES = 50;
const core::UtcTimeNs START{sys_days{year{2004} / 1 / 5}.time_since_epoch()};
const core::UtcTimeNs END = START + days{7305} - nanoseconds{1};

class DukascopyPlanningLibrary {
public:
    DukascopyPlanningLibrary() : root_(fs::temp_directory_path() / ("tav_planning_bench_" + core::random_uuid4())) {
        const auto spacing = (END - START) / FILES;
        for (int f = 0; f < FILES; ++f) {
            const auto first = floor<hours>(START + spacing * f);
            const auto last = first + days{7} - nanoseconds{1};
            std::vector<storage::VAZATickRecord> ticks;
            for (int h = 0; h < 7 * 24; h += 6) {
                ticks.push_back({core::epoch_ns(first + hours{h}), 1.1, 1.1002, 1.0});
            }
            core::Json metadata{{"symbol", "EURUSD"},
                                {"provider", "Dukascopy"},
                                {"timeframe", "Tick"},
                                {"data_type", "tick"},
                                {"total_tick_count", ticks.size()},
                                {"start_timestamp", storage::catalogue_timestamp_text(first)},
                                {"end_timestamp", storage::catalogue_timestamp_text(last)},
                                {"coverage_segments",
                                 core::Json::array({{{"start", storage::catalogue_timestamp_text(first)},
                                                     {"end", storage::catalogue_timestamp_text(last)}}})}};
            storage::publish_vaza(root_ / "Data" / "Tick" / ("EURUSD_" + std::to_string(f) + "_ticks.vaza"), metadata,
                                  [&](storage::OVTBinaryWriter& w) { w.write_records(ticks); });
        }
    }
    ~DukascopyPlanningLibrary() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    [[nodiscard]] const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

const DukascopyPlanningLibrary& dukascopy_planning_library() {
    static const DukascopyPlanningLibrary instance;
    return instance;
}

void BM_PlanTwentyYears(benchmark::State& state) {
    providers::dukascopy::DataSourceManagerOptions options;
    options.data_folder = dukascopy_planning_library().root() / "Data";
    options.preferred_dukascopy_backend = "LEGACY";
    options.user_data = storage::UserDataManager(storage::ApplicationLayout::from_project_root(dukascopy_planning_library().root()));
    providers::dukascopy::DataSourceManager manager(std::move(options));
    auto& source = manager.download_source("Dukascopy");
    const double hours_in_range = static_cast<double>(duration_cast<hours>(END - START).count() + 1);
    std::size_t missing = 0;
    for (auto _ : state) {
        const auto catalogue = storage::DatasetDiscovery(dukascopy_planning_library().root() / "Data" / "Tick").discover();
        const auto plan = manager.provider_required_plan(source, "EURUSD",
                                                         catalogue.plan_missing("EURUSD", START, END, "Dukascopy"));
        missing = plan.missing.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["ms_per_10k_hours"] = benchmark::Counter(
        hours_in_range / 10'000.0 * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["hours"] = hours_in_range;
    state.counters["missing_ranges"] = static_cast<double>(missing);
}

void BM_DiscoveryOfTheSame50Files(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage::DatasetDiscovery(dukascopy_planning_library().root() / "Data" / "Tick").discover());
    }
}

BENCHMARK(BM_PlanTwentyYears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscoveryOfTheSame50Files)->Unit(benchmark::kMillisecond);

}  // namespace
