// bench/providers/ImportMappingWizardBench.cpp
//
// Opening the CSV mapping wizard on a preview of 20 columns and 50 sample
// rows, the table page included; it should take well under 50 ms. Run with
// QT_QPA_PLATFORM=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include <string>

#include <QApplication>

#include "providers/imports/ImportRecords.hpp"
#include "providers/ui/CSVImportMappingWizard.hpp"
#include "../support/BenchApplication.hpp"

namespace {

using namespace tav::providers::imports;

ImportPreview wide_preview() {
    ImportPreview preview;
    preview.detection.adapter_id = "csv";
    tav::core::Json rows = tav::core::Json::array();
    tav::core::Json times = tav::core::Json::array();
    for (int c = 0; c < 20; ++c) {
        preview.columns.push_back("Column " + std::to_string(c + 1));
    }
    for (int r = 0; r < 50; ++r) {
        tav::core::Json row = tav::core::Json::object();
        for (const auto& column : preview.columns) {
            row[column] = std::to_string(1.1 + r * 0.0001);
        }
        rows.push_back(std::move(row));
        times.push_back("2024-01-02 09:" + std::to_string(10 + r) + ":00");
    }
    preview.metadata = {{"sample_rows", rows}, {"parsed_timestamps", times}, {"data_shape", "ohlcv"}};
    return preview;
}

void BM_MappingWizardWideSample(benchmark::State& state) {
    tav::bench::application();
    const ImportPreview preview = wide_preview();
    const ImportSource source = ImportSource::from_path("wide.csv");
    for (auto _ : state) {
        tav::providers::ui::CSVImportMappingWizard wizard(source, preview, {});
        benchmark::DoNotOptimize(wizard.live_validation().ready);
    }
}
BENCHMARK(BM_MappingWizardWideSample)->Unit(benchmark::kMillisecond);

}  // namespace
