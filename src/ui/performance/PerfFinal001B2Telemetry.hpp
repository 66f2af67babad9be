// ui/performance/PerfFinal001B2Telemetry.hpp
//
// The opt-in native telemetry (TAVRELLO_PERF_B2=1, read once at creation):
// a session start, a resource sample once a second, every GUI stall of
// 100 ms or more seen by a 50 ms heartbeat, timed user actions and a summary
// at quit, as JSON lines in Logs/PERF_FINAL_001B2. Records carry only the
// fixed context (symbol, timeframe, replay running, speed).
//
// The telemetry is created during start-up and written from the GUI thread
// and the tick preparation worker, so an I/O failure (unwritable Logs folder,
// full disk) must never escape: the telemetry then switches itself off with
// one warning in the process log, and `timed` still runs its function.
//
// `record` may be called from any thread (appends are serialised); the
// heartbeat, the figures and the summary belong to the GUI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "storage/ApplicationLayout.hpp"
#include "ui/performance/DiagnosticClock.hpp"

class QTimer;

namespace tav::ui {

//! The process counters the sampler reads; each member replaceable for tests.
struct ProcessCounters {
    std::function<std::uint64_t()> working_set_bytes;
    std::function<std::optional<double>()> cpu_seconds;
    std::function<int()> logical_processors;

    //! /proc and getrusage.
    [[nodiscard]] static ProcessCounters of_this_process();
};

//! CPU use between two samples, as single-core and whole-machine percentages.
class ProcessResourceSampler {
public:
    ProcessResourceSampler(ProcessCounters counters, DiagnosticClock& clock);
    //! {ram_bytes, cpu_percent, cpu_single_core_percent, cpu_logical_processors}.
    [[nodiscard]] core::Json sample();

private:
    ProcessCounters counters_;
    DiagnosticClock* clock_;
    double previous_at_;
    std::optional<double> previous_cpu_;
};

struct TelemetryOptions {
    storage::EnvironmentLookup environment;  //!< empty: the process environment
    DiagnosticClock* clock = nullptr;        //!< null: the system clocks
    std::optional<ProcessCounters> counters; //!< nullopt: this process
    //! Starts the 50 ms Qt heartbeat when on; tests drive `heartbeat` by hand.
    bool start_timer = true;
};

class PerfFinal001B2Telemetry {
public:
    static constexpr std::string_view TAG = "PERF_FINAL_001B2";
    static constexpr std::string_view POINTER_FILE_NAME = "Tavrello_PERF_FINAL_001B2_Current.json";
    static constexpr int HEARTBEAT_INTERVAL_MS = 50;
    static constexpr std::array<int, 4> STALL_THRESHOLDS_MS = {100, 250, 500, 1000};

    using ContextProvider = std::function<core::Json()>;

    PerfFinal001B2Telemetry(const std::filesystem::path& logs_directory, ContextProvider context_provider,
                            TelemetryOptions options = {});
    ~PerfFinal001B2Telemetry();
    PerfFinal001B2Telemetry(const PerfFinal001B2Telemetry&) = delete;
    PerfFinal001B2Telemetry& operator=(const PerfFinal001B2Telemetry&) = delete;

    [[nodiscard]] bool enabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    //! The log file; nullopt when off.
    [[nodiscard]] const std::optional<std::filesystem::path>& path() const noexcept { return path_; }

    void record(std::string_view event, const core::Json& fields = {}, bool include_context = true);
    void record_duration(std::string_view event, double duration_ms, const core::Json& fields = {});

    //! Runs `function`, records its milliseconds under `event` when it ends,
    //! also by an exception (which continues); the result passes unchanged.
    template <class Function>
    decltype(auto) timed(std::string_view event, Function&& function, const core::Json& fields = {}) {
        if (!enabled()) {
            return std::forward<Function>(function)();
        }
        const TimedScope scope(*this, event, fields);
        return std::forward<Function>(function)();
    }

    //! One heartbeat; the Qt timer calls it every 50 ms while on.
    void heartbeat();
    //! Stops the heartbeat and writes "SESSION_SUMMARY" (once).
    void close();

    [[nodiscard]] double worst_stall_ms() const noexcept { return worst_stall_ms_; }
    [[nodiscard]] std::int64_t stall_count(int threshold_ms) const;

private:
    class TimedScope {
    public:
        TimedScope(PerfFinal001B2Telemetry& telemetry, std::string_view event, const core::Json& fields)
            : telemetry_(telemetry), event_(event), fields_(fields),
              started_(telemetry.clock_->monotonic_seconds()) {}
        ~TimedScope() {
            telemetry_.record_duration(event_, (telemetry_.clock_->monotonic_seconds() - started_) * 1000.0,
                                       fields_);
        }
        TimedScope(const TimedScope&) = delete;
        TimedScope& operator=(const TimedScope&) = delete;

    private:
        PerfFinal001B2Telemetry& telemetry_;
        std::string_view event_;
        const core::Json& fields_;
        double started_;
    };

    void start();
    void disable_after_failure(std::string_view what) noexcept;

    //! Read by the preparation worker too; a write failure clears it on either thread.
    std::atomic<bool> enabled_;
    ContextProvider context_provider_;
    DiagnosticClock* clock_;
    std::optional<std::filesystem::path> path_;
    double started_;
    double last_heartbeat_;
    double next_resource_sample_;
    std::recursive_mutex mutex_;
    ProcessResourceSampler sampler_;
    std::uint64_t peak_ram_ = 0;
    double worst_stall_ms_ = 0.0;
    std::map<int, std::int64_t> stalls_;
    std::vector<double> switches_;
    std::vector<double> next_bars_;
    std::unique_ptr<QTimer> timer_;
    bool closed_ = false;
};

//! Appends a "TEST_MARKER" line to the log named by the pointer file in
//! Logs/PERF_FINAL_001B2; false on any failure. For outside test drivers.
bool append_marker(const std::filesystem::path& logs_directory, std::string_view marker);

}  // namespace tav::ui
