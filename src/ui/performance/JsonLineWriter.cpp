// ui/performance/JsonLineWriter.cpp
#include "ui/performance/JsonLineWriter.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/NumberText.hpp"

namespace tav::ui {

std::string format_json_line(const core::Json& record) {
    core::JsonStyle style = core::JsonStyle::python_default();
    style.sort_keys = true;
    return core::dump_json(record, style);
}

std::string local_file_stamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    return std::string(text, length);
}

double round_to(double value, int digits) {
    // The shortest correctly rounded decimal text, read back: the value
    // Python's round() gives, without the drift of scaling by 10^digits.
    const std::string text = core::format_fixed(value, digits);
    return std::strtod(text.c_str(), nullptr);
}

bool append_text_line(const std::filesystem::path& file, std::string_view line) noexcept {
    try {
        std::error_code error;
        if (file.has_parent_path()) {
            std::filesystem::create_directories(file.parent_path(), error);
            if (error) {
                return false;
            }
        }
        std::FILE* stream = std::fopen(file.c_str(), "ab");
        if (stream == nullptr) {
            return false;
        }
        bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size();
        written = std::fputc('\n', stream) != EOF && written;
        written = std::fclose(stream) == 0 && written;
        return written;
    } catch (...) {
        return false;
    }
}

bool JsonLineWriter::append(const core::Json& record) noexcept {
    try {
        const std::string line = format_json_line(record);
        return append_line(line);
    } catch (...) {
        return false;
    }
}

bool JsonLineWriter::append_line(std::string_view line) noexcept {
    try {
        const std::lock_guard lock(mutex_);
        return append_text_line(file_, line);
    } catch (...) {
        return false;
    }
}

}  // namespace tav::ui
