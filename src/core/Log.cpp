#include "core/Log.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/LogFile.hpp"

namespace tav::core {

namespace {

std::string format_line(const spdlog::details::log_msg& msg) {
    std::string line;
    const auto level = level_name(msg.level);
    line.reserve(level.size() + msg.logger_name.size() + msg.payload.size() + 2);
    line.append(level).append(":");
    line.append(msg.logger_name.data(), msg.logger_name.size()).append(":");
    line.append(msg.payload.data(), msg.payload.size());
    return line;
}

// A line of the console or the log file is cut here: one message naming a
// huge input must not fill the file past its rotation size on its own.
constexpr std::size_t MAX_WRITTEN_LINE_BYTES = 4096;

// `line` cut to MAX_WRITTEN_LINE_BYTES (never inside a UTF-8 sequence), the
// cut bytes counted at its end.
void cut_long_line(std::string& line) {
    if (line.size() <= MAX_WRITTEN_LINE_BYTES) {
        return;
    }
    std::size_t cut = MAX_WRITTEN_LINE_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    const std::size_t dropped = line.size() - cut;
    line.resize(cut);
    line.append(" [").append(std::to_string(dropped)).append(" more bytes]");
}

class StderrSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        auto line = format_line(msg);
        cut_long_line(line);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    void flush_() override { std::fflush(stderr); }
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = [] {
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        auto err = std::make_shared<StderrSink>();
        err->set_level(spdlog::level::info);
        dist->add_sink(err);
        return dist;
    }();
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

struct LogCapture::Impl : spdlog::sinks::base_sink<std::mutex> {
    std::vector<std::string> captured;

    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex_);
        return captured;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        captured.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override { captured.push_back(format_line(msg)); }
    void flush_() override {}
};

std::shared_ptr<spdlog::logger> get_logger(std::string_view name) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (auto it = reg.loggers.find(name); it != reg.loggers.end()) {
        return it->second;
    }
    auto logger = std::make_shared<spdlog::logger>(std::string(name), reg.sinks);
    logger->set_level(spdlog::level::debug);
    reg.loggers.emplace(std::string(name), logger);
    return logger;
}

std::string_view level_name(spdlog::level::level_enum level) noexcept {
    switch (level) {
        case spdlog::level::trace: return "TRACE";
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return "INFO";
        case spdlog::level::warn: return "WARNING";
        case spdlog::level::err: return "ERROR";
        case spdlog::level::critical: return "CRITICAL";
        default: return "NOTSET";
    }
}

LogCapture::LogCapture() : impl_(std::make_shared<Impl>()) {
    registry().sinks->add_sink(impl_);
}

LogCapture::~LogCapture() {
    registry().sinks->remove_sink(impl_);
}

std::vector<std::string> LogCapture::lines() const {
    return impl_->snapshot();
}

std::size_t LogCapture::count_containing(std::string_view fragment) const {
    const auto all = lines();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
        return line.find(fragment) != std::string::npos;
    }));
}

void LogCapture::clear() {
    impl_->reset();
}

struct LogFile::Sink : spdlog::sinks::base_sink<std::mutex> {
    explicit Sink(std::filesystem::path file) : path(std::move(file)) {
        set_level(spdlog::level::warn);
        std::error_code ignored;
        if (std::filesystem::file_size(path, ignored) > MAX_BYTES && !ignored) {
            set_aside();
        }
        helper.open(path.string(), false);
        size = helper.size();
    }

    std::filesystem::path path;
    spdlog::details::file_helper helper;
    std::size_t size = 0;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string line =
            format_iso_utc(std::chrono::time_point_cast<Microseconds>(msg.time), IsoPrecision::MILLISECONDS);
        line.append(" ").append(format_line(msg));
        cut_long_line(line);
        line.append("\n");
        if (size > 0 && size + line.size() > MAX_BYTES) {
            helper.close();
            set_aside();
            helper.reopen(true);
            size = 0;
        }
        spdlog::memory_buf_t buffer;
        buffer.append(line.data(), line.data() + line.size());
        helper.write(buffer);
        helper.flush();
        size += line.size();
    }
    void flush_() override { helper.flush(); }

private:
    void set_aside() const {
        std::error_code ignored;
        std::filesystem::rename(path, std::filesystem::path(path.string() + ".1"), ignored);
    }
};

LogFile::LogFile(const std::filesystem::path& path) : path_(path) {
    std::error_code error;
    std::filesystem::create_directories(path_.parent_path(), error);
    try {
        sink_ = std::make_shared<Sink>(path_);
    } catch (const spdlog::spdlog_ex& failure) {
        throw OsError("Cannot open the log file '" + path_.string() + "': " + failure.what());
    }
    registry().sinks->add_sink(sink_);
}

LogFile::~LogFile() {
    registry().sinks->remove_sink(sink_);
}

}  // namespace tav::core
