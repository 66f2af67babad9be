// Writing and reading back news.doza with 5,000 events, whole-file as the
// format works. Aims: under 150 ms each. Beside them, the same payload as
// plain JSON (serialise and publish with the same sync, and parse), so what
// the format's own checks (checksums, full read-back before the rename,
// validation) add is visible.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "NewsBenchRows.hpp"
#include "core/AtomicFile.hpp"
#include "news/DOZAReader.hpp"
#include "news/DOZAWriter.hpp"

namespace {

using namespace tav;
using namespace tav::news;
namespace fs = std::filesystem;

constexpr int EVENTS = 5'000;

class BenchFolder {
public:
    BenchFolder() : path_(fs::temp_directory_path() / ("tav-news-bench-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const std::vector<NormalizedNewsEvent>& events() {
    static const std::vector<NormalizedNewsEvent> all = tav::news::bench::normalize_all(tav::news::bench::calendar_rows(EVENTS));
    return all;
}

void BM_DOZAWrite(benchmark::State& state) {
    const BenchFolder folder;
    const DOZAWriter writer;
    const std::vector<NormalizedNewsEvent>& all = events();  // normalised once, outside the timing
    for (auto _ : state) {
        benchmark::DoNotOptimize(writer.write(all, folder.path()));
    }
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(folder.path() / DOZA_FILE_NAME));
    state.SetItemsProcessed(state.iterations() * EVENTS);
}
BENCHMARK(BM_DOZAWrite)->Unit(benchmark::kMillisecond);

void BM_DOZARead(benchmark::State& state) {
    const BenchFolder folder;
    DOZAWriter().write(events(), folder.path());
    const fs::path file = folder.path() / DOZA_FILE_NAME;
    const DOZAReader reader;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.read(file));
    }
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(file));
    state.SetItemsProcessed(state.iterations() * EVENTS);
}
BENCHMARK(BM_DOZARead)->Unit(benchmark::kMillisecond);

void BM_DOZABuildPayload(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_doza_payload(events(), "bench", {}, {}, std::nullopt, std::nullopt,
                                                    "manual_import", "bench"));
    }
    state.SetItemsProcessed(state.iterations() * EVENTS);
}
BENCHMARK(BM_DOZABuildPayload)->Unit(benchmark::kMillisecond);

core::Json payload_json() {
    const DOZAPayload payload = build_doza_payload(events(), "bench", {}, {}, std::nullopt, std::nullopt,
                                                   "manual_import", "bench");
    return core::parse_json(std::string_view(payload.bytes).substr(DOZA_MAGIC.size()));
}

void BM_PlainJsonPublish(benchmark::State& state) {
    const BenchFolder folder;
    const core::Json payload = payload_json();
    const fs::path file = folder.path() / "plain.json";
    for (auto _ : state) {
        core::publish_text_atomically(file, core::dump_json(payload, core::JsonStyle::compact_sorted()),
                                      core::AtomicFileOptions{}.with_sync(true));
    }
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(file));
    state.SetItemsProcessed(state.iterations() * EVENTS);
}
BENCHMARK(BM_PlainJsonPublish)->Unit(benchmark::kMillisecond);

void BM_PlainJsonParse(benchmark::State& state) {
    const std::string text = core::dump_json(payload_json(), core::JsonStyle::compact_sorted());
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::parse_json(text));
    }
    state.SetItemsProcessed(state.iterations() * EVENTS);
}
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond);

}  // namespace
