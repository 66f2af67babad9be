// ui/performance/JsonLineWriter.hpp
//
// The one appender behind every diagnostic file: one JSON object per line,
// keys sorted, ", " between items and ": " between key and value, non-ASCII
// escaped. Each append creates the folder when needed, opens the file,
// writes and closes it, so nothing is buffered and a crash loses nothing.
//
// A diagnostic must never change what the program does, so no append ever
// throws: a line that cannot be written is lost and `append` says so.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::ui {

//! The line of one diagnostic record, without the line break.
[[nodiscard]] std::string format_json_line(const core::Json& record);

//! Local wall time as "YYYYMMDD_HHMMSS", the stamp of run ids and file names.
[[nodiscard]] std::string local_file_stamp(std::chrono::system_clock::time_point when);

//! `value` rounded to `digits` decimals as the nearest double (as Python's round).
[[nodiscard]] double round_to(double value, int digits);

class JsonLineWriter {
public:
    explicit JsonLineWriter(std::filesystem::path file) : file_(std::move(file)) {}

    //! Appends `record` as one line; false when the line was lost. Thread-safe.
    bool append(const core::Json& record) noexcept;
    //! Appends `line` and a line break; false when lost. Thread-safe.
    bool append_line(std::string_view line) noexcept;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return file_; }

private:
    std::filesystem::path file_;
    std::recursive_mutex mutex_;
};

//! Appends `line` and a line break to `file`, creating its folder; false when
//! anything failed. Never throws.
bool append_text_line(const std::filesystem::path& file, std::string_view line) noexcept;

}  // namespace tav::ui
