// providers/dukascopy_downloader/DownloaderLog.cpp
#include "providers/dukascopy_downloader/DownloaderLog.hpp"

#include <spdlog/details/file_helper.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <map>
#include <mutex>

#include "core/Errors.hpp"
#include "core/ProcessSerial.hpp"

namespace tav::providers::dukascopy {

namespace {

// Rolls the file over to "<name>.1" (older ones to ".2", ".3", the oldest
// dropped) before a line would take it over the size limit.
class RotatingLogSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    RotatingLogSink(std::filesystem::path path, std::size_t max_bytes, std::size_t backups)
        : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {
        file_.open(path_.string(), false);
        size_ = file_.size();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        if (size_ > 0 && size_ + line.size() > max_bytes_) {
            rotate();
        }
        file_.write(line);
        size_ += line.size();
    }
    void flush_() override { file_.flush(); }

private:
    std::filesystem::path backup(std::size_t index) const { return path_.string() + "." + std::to_string(index); }

    void rotate() {
        file_.close();
        std::error_code ignored;
        for (std::size_t index = backups_; index >= 1; --index) {
            const auto from = index == 1 ? path_ : backup(index - 1);
            if (std::filesystem::exists(from, ignored)) {
                std::filesystem::remove(backup(index), ignored);
                std::filesystem::rename(from, backup(index), ignored);
            }
        }
        file_.reopen(true);
        size_ = 0;
    }

    std::filesystem::path path_;
    std::size_t max_bytes_;
    std::size_t backups_;
    spdlog::details::file_helper file_;
    std::size_t size_ = 0;
};

// One sink per log file for the whole process; a sink lives while a logger uses it.
std::shared_ptr<spdlog::sinks::sink> shared_sink(const std::filesystem::path& path) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::weak_ptr<spdlog::sinks::sink>> sinks;
    std::lock_guard lock(mutex);
    const auto key = std::filesystem::absolute(path).lexically_normal();
    if (auto existing = sinks[key].lock()) {
        return existing;
    }
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
        sink = std::make_shared<RotatingLogSink>(key, DownloaderLog::MAX_BYTES, DownloaderLog::BACKUP_COUNT);
    } catch (const spdlog::spdlog_ex& e) {
        throw core::OsError(std::string("Cannot open the download log: ") + e.what());
    }
    // The level name is part of the message, so it reads "INFO" and "WARNING" as the file's readers expect.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%d %H:%M:%S,%e | %v"));
    sinks[key] = sink;
    return sink;
}

}  // namespace

std::filesystem::path download_log_path(const std::filesystem::path& logs_directory) {
    return logs_directory / "dukascopy.log";
}

std::string format_log_event(const LogEvent& e) {
    std::string line = "event=" + e.event + " | url=" + e.url;
    if (e.attempt) {
        line += " | attempt=" + std::to_string(*e.attempt);
    }
    if (e.status_code) {
        line += " | status_code=" + std::to_string(*e.status_code);
    }
    if (e.byte_count) {
        line += " | byte_count=" + std::to_string(*e.byte_count);
    }
    if (e.exception) {
        line += " | exception=" + *e.exception;
    }
    if (e.market_closed) {
        line += std::string(" | market_closed=") + (*e.market_closed ? "True" : "False");
    }
    if (e.traceback) {
        line += " | traceback=" + *e.traceback;
    }
    return line;
}

DownloaderLog::DownloaderLog(const std::filesystem::path& log_path) {
    std::error_code error;
    std::filesystem::create_directories(log_path.parent_path(), error);
    if (error) {
        throw core::OsError("Cannot create folder '" + log_path.parent_path().string() + "': " + error.message());
    }
    logger_ = std::make_shared<spdlog::logger>("dukascopy_downloader." + std::to_string(core::next_process_serial()),
                                               shared_sink(log_path));
    logger_->set_level(spdlog::level::info);
    logger_->flush_on(spdlog::level::info);
}

void DownloaderLog::info(std::string_view message) { logger_->info("INFO | {}", message); }

void DownloaderLog::warning(std::string_view message) { logger_->warn("WARNING | {}", message); }

void DownloaderLog::flush() { logger_->flush(); }

}  // namespace tav::providers::dukascopy
