// bench/providers/DownloadWidgetsBench.cpp
//
// The manager window's download widgets under load:
// - a runtime progress event relayed to a mapping and shown by an active
//   download row, as a GUI thread would see 2,000 of them a second; the aim is
//   at least 2,000 mappings/s, and no single event taking 16 ms or more
//   ("max_event_ms");
// - painting the coverage grid at its 18 rows; the aim is under 2 ms.
// Run with QT_QPA_PLATFORM=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QImage>

#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/ProviderRuntimeDownloadJob.hpp"
#include "providers/ui/ActiveDownloadRow.hpp"
#include "providers/ui/DataCoverageWidget.hpp"
#include "../support/BenchApplication.hpp"

namespace {

using namespace tav;
using namespace tav::providers;

void BM_DownloadProgressRelayAndRow(benchmark::State& state) {
    bench::application();
    HistoricalDataManager manager;
    const storage::HistoricalDataRequest request("feed", "EURUSD", "EURUSD", core::MarketId::FOREX,
                                                 core::ExchangeId::FOREX_VIRTUAL, storage::UniversalRecordType::TICK,
                                                 storage::RecordTimestamp::aware(core::from_epoch_us(1'704'067'200'000'000LL)),
                                                 storage::RecordTimestamp::aware(core::from_epoch_us(1'704'153'600'000'000LL)),
                                                 "Tick");
    ProviderRuntimeDownloadJob job(manager, PlannedDownload{HistoricalDataPlan{.request = request}, 0});
    QObject operation;
    tav::providers::ui::ActiveDownloadRow row(&operation, "EURUSD - Dukascopy - Tick Data");
    row.resize(720, 140);
    ProviderExecutionProgress event{.execution_id = "run",
                                    .provider_id = "feed",
                                    .stage = ProviderRuntimeStage::DOWNLOADING,
                                    .message = "Downloading window",
                                    .timestamp = request.start_datetime()};
    std::int64_t index = 0;
    double slowest = 0.0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        event.percent = static_cast<double>(index % 100);
        event.metadata = {{"chunk_current", index % 12 + 1}, {"chunk_total", 12}, {"bytes_downloaded", index * 4096}};
        row.apply_progress(job.relay(event));
        ++index;
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["max_event_ms"] = slowest;
}
BENCHMARK(BM_DownloadProgressRelayAndRow)->Unit(benchmark::kMicrosecond);

void BM_CoverageGridPaintEighteenRows(benchmark::State& state) {
    bench::application();
    tav::providers::ui::DataCoverageWidget widget;
    std::vector<storage::MarketDatasetInfo> datasets(2);
    datasets[0].start_date = "1990-01-01";
    datasets[0].end_date = "2010-06-30";
    datasets[1].start_date = "2012-03-01";
    datasets[1].end_date = "2024-11-30";
    widget.set_datasets(datasets);
    widget.resize(900, 600);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        widget.render(&image);
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = static_cast<double>(widget.grid().rows.size());
}
BENCHMARK(BM_CoverageGridPaintEighteenRows)->Unit(benchmark::kMillisecond);

}  // namespace
