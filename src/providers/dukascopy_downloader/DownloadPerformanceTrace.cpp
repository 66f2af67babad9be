// providers/dukascopy_downloader/DownloadPerformanceTrace.cpp
#include "providers/dukascopy_downloader/DownloadPerformanceTrace.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <ctime>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/TimeFormat.hpp"

namespace tav::providers::dukascopy {

namespace {
std::string ms(double seconds) { return fmt::format("{:.3f}", seconds * 1000.0); }
}  // namespace

bool download_trace_enabled(const storage::EnvironmentLookup& environment) {
    const auto value = environment ? environment("TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE") : std::nullopt;
    return !value || *value != "1";
}

std::filesystem::path download_trace_directory(const std::filesystem::path& logs_directory) {
    return logs_directory / "download_performance";
}

LocalClock system_local_clock() {
    return [] {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const std::time_t seconds = system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        const auto offset = std::chrono::seconds(local.tm_gmtoff);
        return core::LocalTime{duration_cast<microseconds>(now.time_since_epoch() + offset)};
    };
}

DownloadPerformanceTrace::DownloadPerformanceTrace(const std::filesystem::path& directory, const std::string& symbol,
                                                   const std::string& requested_start,
                                                   const std::string& requested_end, MonotonicClock clock,
                                                   LocalClock local_clock)
    : clock_(clock ? std::move(clock) : performance_clock()),
      local_clock_(local_clock ? std::move(local_clock) : system_local_clock()),
      started_(clock_()) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        throw core::OsError("Cannot create folder '" + directory.string() + "': " + error.message());
    }
    const auto now = local_clock_();
    path_ = directory / ("dukascopy_" + symbol + "_tick_" + core::format_time("%Y%m%d_%H%M%S_%f", now) + ".log");
    file_ = std::fopen(path_.string().c_str(), "a");
    if (file_ == nullptr) {
        core::throw_os_error("Cannot open trace file", path_.string(), errno);
    }
    write("DOWNLOAD PERFORMANCE TRACE\nProvider: Dukascopy\nSymbol: " + symbol + "\nDataset: Tick\nRequested Start: " +
          requested_start + "\nRequested End: " + requested_end +
          "\nJob Start: " + core::format_iso_naive(now, core::IsoPrecision::MILLISECONDS) +
          "\nApplication Version: Tavrello\n");
    event("JOB_START");
}

DownloadPerformanceTrace::~DownloadPerformanceTrace() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void DownloadPerformanceTrace::write(const std::string& text) {
    if (std::fputs(text.c_str(), file_) < 0 || std::fflush(file_) != 0) {
        core::throw_os_error("Cannot write trace file", path_.string(), errno);
    }
}

void DownloadPerformanceTrace::event(const std::string& name, const std::string& historical, double duration_seconds,
                                     const std::string& result, const TraceFields& fields) {
    const double elapsed = clock_() - started_;
    const auto local = local_clock_();
    std::string line = core::format_time("%H:%M:%S", local) +
           fmt::format(".{:03d}", static_cast<int>((local.time_since_epoch().count() / 1000) % 1000)) + " | +" +
           ms(elapsed) + "ms | " + name;
    if (!historical.empty()) {
        line += " | " + historical;
    }
    if (duration_seconds != 0.0) {
        line += " | duration_ms=" + ms(duration_seconds);
    }
    if (!result.empty()) {
        line += " | result=" + result;
    }
    for (const auto& [key, value] : fields) {
        line += " | " + key + "=" + value;
    }
    line += "\n";
    if (duration_seconds >= SLOW_SECONDS) {
        line += std::string(duration_seconds >= VERY_SLOW_SECONDS ? "VERY_SLOW_OPERATION" : "SLOW_OPERATION") +
                " | stage=" + name + " | historical=" + historical + " | duration_ms=" + ms(duration_seconds) + "\n";
    }
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return;  // events end with the summary
    }
    if (duration_seconds != 0.0) {
        auto& total = totals_[name];
        total.first += duration_seconds;
        ++total.second;
        if (duration_seconds > longest_seconds_) {
            longest_event_ = name;
            longest_seconds_ = duration_seconds;
            longest_historical_ = historical;
        }
    }
    write(line);
}

void DownloadPerformanceTrace::summary(const std::string& result, const TraceFields& counts) {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    const double elapsed = clock_() - started_;
    const std::string rule(60, '=');
    std::string text = rule + "\nDOWNLOAD PERFORMANCE SUMMARY\n" + rule + "\nResult: " + result +
                       "\nTotal elapsed_ms: " + ms(elapsed) + "\n";
    double attributed = 0.0;
    for (const auto& [name, total] : totals_) {
        text += name + ": " + ms(total.first) + "ms (" + std::to_string(total.second) + " events)\n";
        attributed += total.first;
    }
    text += "Other/unattributed time_ms: " + ms(std::max(0.0, elapsed - attributed)) + "\n";
    text += "Longest operation: " + longest_event_ + " " + ms(longest_seconds_) + "ms " + longest_historical_ + "\n";
    for (const auto& [key, value] : counts) {
        text += key + ": " + value + "\n";
    }
    write(text);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace tav::providers::dukascopy
