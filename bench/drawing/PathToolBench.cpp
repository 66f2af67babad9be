// Benchmark: validating and storing the geometry of a 10,000-anchor path
// (the interactive path's `set_geometry`, which checks every anchor), and
// moving one anchor of it. The goal is well under 1 ms per operation.
#include <benchmark/benchmark.h>

#include <vector>

#include "drawing/PathTool.hpp"

namespace {

using tav::drawing::PathAnchor;
using tav::drawing::PathGeometry;
using tav::drawing::PathTool;

std::vector<PathAnchor> anchors(int count, double offset) {
    std::vector<PathAnchor> result;
    result.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        result.push_back({i + offset, 1.0 + 0.001 * (i % 97)});
    }
    return result;
}

void BM_PathValidate_10k(benchmark::State& state) {
    const PathGeometry geometry{anchors(10'000, 0.0)};
    for (auto _ : state) {
        PathTool::validate(geometry);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PathValidate_10k);

void BM_PathMoveAnchor_10k(benchmark::State& state) {
    PathTool path(anchors(10'000, 0.0));
    double x = 0.0;
    for (auto _ : state) {
        x += 0.5;
        benchmark::DoNotOptimize(path.move_anchor(5'000, x, 1.5));
    }
}
BENCHMARK(BM_PathMoveAnchor_10k);

}  // namespace
