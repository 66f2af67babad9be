// providers/dukascopy_downloader/DownloadPerformanceTrace.hpp
//
// An optional, human-readable trace file per download run under
// Logs/download_performance: a header, one line per event with its elapsed
// time, a marker line after slow operations, and a summary written once. It
// holds hour times and counts only, never request headers or addresses.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::providers::dukascopy {

//! Ordered "{key}={value}" fields of a trace line, or "{key}: {value}" counts of its summary.
using TraceFields = std::vector<std::pair<std::string, std::string>>;

//! The local wall-clock time now.
using LocalClock = std::function<core::LocalTime()>;
[[nodiscard]] LocalClock system_local_clock();

//! The trace runs unless TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE is exactly "1"
//! (the program sets it to "1" at start-up unless the user set it).
[[nodiscard]] bool download_trace_enabled(const storage::EnvironmentLookup& environment);

//! <logs>/download_performance, where the traces go.
[[nodiscard]] std::filesystem::path download_trace_directory(const std::filesystem::path& logs_directory);

class DownloadPerformanceTrace {
public:
    static constexpr double SLOW_SECONDS = 1.0;
    static constexpr double VERY_SLOW_SECONDS = 10.0;

    //! Creates `directory` when missing and opens
    //! "dukascopy_{symbol}_tick_{%Y%m%d_%H%M%S_%f}.log" there with its header.
    //! Throws core::OsError when the file cannot be made.
    DownloadPerformanceTrace(const std::filesystem::path& directory, const std::string& symbol,
                             const std::string& requested_start, const std::string& requested_end,
                             MonotonicClock clock = performance_clock(), LocalClock local_clock = system_local_clock());
    ~DownloadPerformanceTrace();
    DownloadPerformanceTrace(const DownloadPerformanceTrace&) = delete;
    DownloadPerformanceTrace& operator=(const DownloadPerformanceTrace&) = delete;

    void event(const std::string& name, const std::string& historical = "", double duration_seconds = 0.0,
               const std::string& result = "", const TraceFields& fields = {});
    //! Writes the summary and closes the file; later calls do nothing.
    void summary(const std::string& result, const TraceFields& counts = {});

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

private:
    void write(const std::string& text);

    std::filesystem::path path_;
    MonotonicClock clock_;
    LocalClock local_clock_;
    double started_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::map<std::string, std::pair<double, long long>> totals_;
    std::string longest_event_;
    double longest_seconds_ = 0.0;
    std::string longest_historical_;
};

}  // namespace tav::providers::dukascopy
