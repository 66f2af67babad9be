// ovt_engine/profiling/PerformanceProfiler.cpp
#include "ovt_engine/profiling/PerformanceProfiler.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <malloc.h>

#include <fmt/format.h>

namespace tav::ovt_engine {

namespace {

std::int64_t monotonic_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t process_cpu_ns() noexcept {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Once on, heap tracing stays on for the rest of the process.
std::atomic<bool> heap_tracing{false};

double ms_between(std::int64_t start_ns, std::int64_t end_ns) noexcept {
    return static_cast<double>(end_ns - start_ns) / 1e6;
}

}  // namespace

PerformanceProfiler::Scope::Scope(PerformanceProfiler* profiler, std::size_t slot) noexcept
    : target_(profiler), slot_(slot), start_ns_(monotonic_ns()) {}

PerformanceProfiler::Scope::~Scope() {
    if (target_ != nullptr) {
        target_->add_measurement(slot_, ms_between(start_ns_, monotonic_ns()));
    }
}

void PerformanceProfiler::History::push(double value) noexcept {
    ring_[head_] = value;
    head_ = (head_ + 1) % HISTORY_SIZE;
    size_ = std::min(size_ + 1, HISTORY_SIZE);
}

double PerformanceProfiler::History::mean() const noexcept {
    if (size_ == 0) {
        return 0.0;
    }
    double sum = 0.0;
    for_each([&sum](double value) { sum += value; });
    return sum / static_cast<double>(size_);
}

double PerformanceProfiler::History::max() const noexcept {
    double out = 0.0;
    bool first = true;
    for_each([&](double value) {
        out = first ? value : std::max(out, value);
        first = false;
    });
    return out;
}

double PerformanceProfiler::History::min() const noexcept {
    double out = 0.0;
    bool first = true;
    for_each([&](double value) {
        out = first ? value : std::min(out, value);
        first = false;
    });
    return out;
}

std::vector<double> PerformanceProfiler::History::values() const {
    std::vector<double> out;
    out.reserve(size_);
    for_each([&out](double value) { out.push_back(value); });
    return out;
}

void PerformanceProfiler::begin_frame() noexcept {
    if (!enabled) {
        return;
    }
    heap_tracing.store(true, std::memory_order_relaxed);
    frame_start_ns_ = monotonic_ns();
    frame_cpu_start_ns_ = process_cpu_ns();
    draw_calls_ = 0;
    for (auto& timing : renderer_timings_) {
        timing.ms = 0.0;
        timing.active = false;
    }
}

void PerformanceProfiler::end_frame() noexcept {
    if (!enabled || frame_start_ns_ == 0) {
        return;
    }
    last_frame_render_ms_ = ms_between(frame_start_ns_, monotonic_ns());
    last_cpu_ms_ = ms_between(frame_cpu_start_ns_, process_cpu_ns());
    frame_times_.push(last_frame_render_ms_);
}

PerformanceProfiler::Scope PerformanceProfiler::measure_paint() noexcept {
    if (!enabled) {
        return Scope{};
    }
    return Scope{this, PAINT_SLOT};
}

PerformanceProfiler::Scope PerformanceProfiler::measure_renderer(std::string_view name) {
    if (!enabled) {
        return Scope{};
    }
    std::size_t slot = 0;
    while (slot < renderer_timings_.size() && renderer_timings_[slot].name != name) {
        ++slot;
    }
    if (slot == renderer_timings_.size()) {
        renderer_timings_.push_back(RendererTiming{std::string(name), 0.0, false});
    }
    return Scope{this, slot};
}

void PerformanceProfiler::add_measurement(std::size_t slot, double ms) noexcept {
    if (slot == PAINT_SLOT) {
        paint_times_.push(ms);
        return;
    }
    if (slot < renderer_timings_.size()) {  // a reset while the scope was open drops it
        renderer_timings_[slot].ms += ms;
        renderer_timings_[slot].active = true;
    }
}

double PerformanceProfiler::fps() const noexcept {
    const double mean = frame_times_.mean();
    return mean > 0.0 ? 1000.0 / mean : 0.0;
}

double PerformanceProfiler::minimum_fps() const noexcept {
    const double slowest = frame_times_.max();
    return slowest > 0.0 ? 1000.0 / slowest : 0.0;
}

double PerformanceProfiler::maximum_fps() const noexcept {
    const double fastest = frame_times_.min();
    return fastest > 0.0 ? 1000.0 / fastest : 0.0;
}

double PerformanceProfiler::cache_hit_ratio() const noexcept {
    const std::int64_t lookups = cache_hits_ + cache_misses_;
    return lookups == 0 ? 1.0 : static_cast<double>(cache_hits_) / static_cast<double>(lookups);
}

double PerformanceProfiler::memory_usage_mb() const noexcept {
    if (!heap_tracing.load(std::memory_order_relaxed)) {
        return 0.0;
    }
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

std::string PerformanceProfiler::summary() const {
    return fmt::format("FPS {:5.1f} | frame {:5.2f} ms | paint {:5.2f} ms | draws {} | cache {:4.0f}% | rebuilds {} "
                       "| mem {:5.1f} MB",
                       fps(), average_frame_ms(), average_paint_ms(), draw_calls_, cache_hit_ratio() * 100.0,
                       cache_rebuild_count_, memory_usage_mb());
}

void PerformanceProfiler::reset() noexcept {
    frame_times_.clear();
    paint_times_.clear();
    renderer_timings_.clear();
    draw_calls_ = 0;
    cache_rebuild_count_ = 0;
    cache_hits_ = 0;
    cache_misses_ = 0;
    last_frame_render_ms_ = 0.0;
    last_cpu_ms_ = 0.0;
    frame_start_ns_ = 0;
    frame_cpu_start_ns_ = 0;
}

std::vector<std::pair<std::string, double>> PerformanceProfiler::renderer_timings_ms() const {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& timing : renderer_timings_) {
        if (timing.active) {
            out.emplace_back(timing.name, timing.ms);
        }
    }
    return out;
}

double PerformanceProfiler::renderer_time_ms(std::string_view name) const noexcept {
    for (const auto& timing : renderer_timings_) {
        if (timing.active && timing.name == name) {
            return timing.ms;
        }
    }
    return 0.0;
}

}  // namespace tav::ovt_engine
