// core/Log.hpp
//
// Named loggers, one per module ("ovt.canonical_time", ...). Every line has the
// process form "LEVEL:name:message", for example
// "WARNING:ovt.canonical_time:Read a time without a zone offset as UTC; ...".
// Tests install a LogCapture to assert on the lines a piece of code logs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

namespace tav::core {

//! The logger of a module; created on first use, shared afterwards. Thread-safe.
[[nodiscard]] std::shared_ptr<spdlog::logger> get_logger(std::string_view name);

//! Upper-case level name as it appears in log lines ("WARNING", "INFO", ...).
[[nodiscard]] std::string_view level_name(spdlog::level::level_enum level) noexcept;

//! Collects every line logged by any project logger while it is alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    //! The captured lines, "LEVEL:name:message", oldest first.
    [[nodiscard]] std::vector<std::string> lines() const;
    //! How many captured lines contain `fragment`.
    [[nodiscard]] std::size_t count_containing(std::string_view fragment) const;
    void clear();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tav::core
