// providers/dukascopy_downloader/DownloaderLog.hpp
//
// The datafeed downloaders' own rotating log file (Logs/dukascopy.log):
// lines "2024-03-05 14:00:01,500 | WARNING | event=...". Every downloader
// instance has its own logger (named "dukascopy_downloader.<serial>", kept
// out of the process registry, so the lines never reach the process log), and
// all loggers of one file share one process-wide rotating sink: one rollover
// at a time, no interleaved or lost lines. Older files are dukascopy.log.1 to
// dukascopy.log.3.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace tav::providers::dukascopy {

//! <logs>/dukascopy.log.
[[nodiscard]] std::filesystem::path download_log_path(const std::filesystem::path& logs_directory);

//! The fields of one event line: "event=..." and "url=..." always, the others when given.
struct LogEvent {
    std::string event{};
    std::string url{};
    std::optional<int> attempt{};
    std::optional<int> status_code{};
    std::optional<long long> byte_count{};
    std::optional<std::string> exception{};
    std::optional<bool> market_closed{};
    std::optional<std::string> traceback{};
};
//! "event=E | url=U | attempt=1 | status_code=503 | ..." (request headers are never written).
[[nodiscard]] std::string format_log_event(const LogEvent& event);

class DownloaderLog {
public:
    static constexpr std::size_t MAX_BYTES = 2'097'152;
    static constexpr std::size_t BACKUP_COUNT = 3;

    //! Creates the folder of `log_path` when missing. Throws core::OsError.
    explicit DownloaderLog(const std::filesystem::path& log_path);

    void info(std::string_view message);
    void warning(std::string_view message);
    //! The event line at WARNING.
    void event(const LogEvent& event) { warning(format_log_event(event)); }
    void flush();

    [[nodiscard]] const std::string& name() const noexcept { return logger_->name(); }

private:
    std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace tav::providers::dukascopy
