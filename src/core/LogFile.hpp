// core/LogFile.hpp
//
// The process log written to a file as well: while a LogFile lives, every
// warning and error of any project logger is appended to it as one line,
// "2024-03-05T14:00:01.500+00:00 ERROR:replay.tick_setup:message", and
// flushed at once, so a failure's cause is on disk even if the process ends
// right after. A line longer than 4 KiB is cut there, the number of bytes
// left out noted at its end, so that no single message can push the
// session's earlier lines out of the file. A file grown past MAX_BYTES is moved to "<name>.1" (replacing
// an older one) before the next line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace tav::core {

class LogFile {
public:
    static constexpr std::uintmax_t MAX_BYTES = 4U * 1024U * 1024U;

    //! Creates the file's folder when missing; core::OsError when the file cannot be opened.
    explicit LogFile(const std::filesystem::path& path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

private:
    struct Sink;
    std::filesystem::path path_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace tav::core
