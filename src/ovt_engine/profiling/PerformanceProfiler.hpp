// ovt_engine/profiling/PerformanceProfiler.hpp
//
// Frame, paint and per-renderer timings, draw calls, candle cache hits,
// misses and rebuilds, the frame rate and the heap in use, for the
// developer overlay. It records only while `enabled`; otherwise every
// recording call is one flag test, so renderers and caches call it
// unconditionally. The measuring scopes record also when they end by an
// exception, so a failed frame keeps its timing.
//
// Heap tracing starts with the first profiled frame and stays on for the
// rest of the process; before that the memory figure is 0.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tav::ovt_engine {

class PerformanceProfiler {
public:
    static constexpr std::size_t HISTORY_SIZE = 120;

    //! Adds its lifetime in milliseconds to one figure of the profiler when it ends.
    class Scope {
    public:
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope(Scope&& other) noexcept
            : target_(std::exchange(other.target_, nullptr)), slot_(other.slot_), start_ns_(other.start_ns_) {}
        Scope& operator=(Scope&&) = delete;
        ~Scope();

    private:
        friend class PerformanceProfiler;
        Scope() noexcept = default;
        Scope(PerformanceProfiler* profiler, std::size_t slot) noexcept;

        PerformanceProfiler* target_ = nullptr;  // null: opened while recording was off
        std::size_t slot_ = 0;                   // a renderer slot, or PAINT_SLOT
        std::int64_t start_ns_ = 0;
    };

    bool enabled = false;

    void begin_frame() noexcept;
    void end_frame() noexcept;
    [[nodiscard]] Scope measure_paint() noexcept;
    [[nodiscard]] Scope measure_renderer(std::string_view name);

    void record_draw_call(std::int64_t count = 1) noexcept {
        if (enabled) {
            draw_calls_ += count;
        }
    }
    void record_cache_rebuild(std::int64_t count = 1) noexcept {
        if (enabled) {
            cache_rebuild_count_ += count;
        }
    }
    void record_cache_hit() noexcept {
        if (enabled) {
            ++cache_hits_;
        }
    }
    void record_cache_miss() noexcept {
        if (enabled) {
            ++cache_misses_;
        }
    }

    [[nodiscard]] double fps() const noexcept;
    [[nodiscard]] double average_frame_ms() const noexcept { return frame_times_.mean(); }
    [[nodiscard]] double average_paint_ms() const noexcept { return paint_times_.mean(); }
    [[nodiscard]] double minimum_fps() const noexcept;
    [[nodiscard]] double maximum_fps() const noexcept;
    //! hits / (hits + misses); 1.0 before any lookup.
    [[nodiscard]] double cache_hit_ratio() const noexcept;
    //! Heap in use in MiB; 0.0 until the first profiled frame starts the tracing.
    [[nodiscard]] double memory_usage_mb() const noexcept;
    //! "FPS  60.0 | frame 16.67 ms | paint  3.20 ms | draws 12 | cache  100% | rebuilds 1 | mem  42.0 MB"
    [[nodiscard]] std::string summary() const;
    //! Empties the histories and the renderer figures and zeroes every counter and mark.
    void reset() noexcept;

    //! The last frame times in milliseconds, oldest first (at most HISTORY_SIZE).
    [[nodiscard]] std::vector<double> frame_times_ms() const { return frame_times_.values(); }
    [[nodiscard]] std::vector<double> paint_times_ms() const { return paint_times_.values(); }
    //! Milliseconds per renderer in the current frame, in first-use order.
    [[nodiscard]] std::vector<std::pair<std::string, double>> renderer_timings_ms() const;
    //! The current frame's time in one renderer; 0.0 for a name not seen this frame.
    [[nodiscard]] double renderer_time_ms(std::string_view name) const noexcept;
    [[nodiscard]] std::int64_t draw_calls() const noexcept { return draw_calls_; }
    [[nodiscard]] std::int64_t cache_rebuild_count() const noexcept { return cache_rebuild_count_; }
    [[nodiscard]] std::int64_t cache_hits() const noexcept { return cache_hits_; }
    [[nodiscard]] std::int64_t cache_misses() const noexcept { return cache_misses_; }
    [[nodiscard]] double last_frame_render_ms() const noexcept { return last_frame_render_ms_; }
    [[nodiscard]] double last_cpu_ms() const noexcept { return last_cpu_ms_; }

private:
    static constexpr std::size_t PAINT_SLOT = static_cast<std::size_t>(-1);

    class History {
    public:
        void push(double value) noexcept;
        void clear() noexcept { size_ = head_ = 0; }
        [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
        [[nodiscard]] double mean() const noexcept;
        [[nodiscard]] double max() const noexcept;
        [[nodiscard]] double min() const noexcept;
        [[nodiscard]] std::vector<double> values() const;
        //! Visits the values oldest first.
        template <class F>
        void for_each(F&& visit) const {
            const std::size_t first = (head_ + HISTORY_SIZE - size_) % HISTORY_SIZE;
            for (std::size_t i = 0; i < size_; ++i) {
                visit(ring_[(first + i) % HISTORY_SIZE]);
            }
        }

    private:
        std::array<double, HISTORY_SIZE> ring_{};
        std::size_t head_ = 0;  // next slot to write
        std::size_t size_ = 0;
    };

    // Renderer names keep their slots across frames so that steady frames allocate nothing.
    struct RendererTiming {
        std::string name;
        double ms = 0.0;
        bool active = false;
    };

    void add_measurement(std::size_t slot, double ms) noexcept;

    History frame_times_;
    History paint_times_;
    std::vector<RendererTiming> renderer_timings_;
    std::int64_t draw_calls_ = 0;
    std::int64_t cache_rebuild_count_ = 0;
    std::int64_t cache_hits_ = 0;
    std::int64_t cache_misses_ = 0;
    double last_frame_render_ms_ = 0.0;
    double last_cpu_ms_ = 0.0;
    std::int64_t frame_start_ns_ = 0;  // 0: no frame open
    std::int64_t frame_cpu_start_ns_ = 0;
};

}  // namespace tav::ovt_engine
