// setup/candle_file_reading.cpp
#include "setup/candle_file_reading.hpp"

#include <fmt/format.h>

#include "core/CsvReader.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"

namespace tav::setup {
namespace {

std::string file_name(const std::filesystem::path& path) { return path.filename().string(); }

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

//! The line of the header: the first record after any blank lines.
std::int64_t header_line(std::string_view text) {
    core::CsvReader reader(text);
    return reader.next() ? reader.line() : 1;
}

//! `read` of the mapped file, its refusals naming the file (and the header's
//! line) as read_candle_file says.
template <typename Read>
auto read_naming_the_file(const std::filesystem::path& path, storage::CandleCsvReadReport& report,
                          const Read& read) {
    core::MappedFile file(path);
    const std::string_view text = file.text();
    if (core::trim_ascii(text).empty()) {
        report = {};
        throw core::ValueError(file_name(path) + " is empty.");
    }
    try {
        return read(file);
    } catch (const core::ValueError& error) {
        const std::string_view message = error.what();
        if (starts_with(message, storage::MISSING_COLUMNS_MESSAGE_PREFIX)) {
            throw core::ValueError(fmt::format("{}, line {}: {}", file_name(path), header_line(text), message));
        }
        if (message == storage::NO_VALID_CANDLE_ROWS_MESSAGE && report.first_skipped_line) {
            throw core::ValueError(fmt::format("{}: {}; line {} is the first unreadable row.", file_name(path),
                                               message.substr(0, message.size() - 1), *report.first_skipped_line));
        }
        throw core::ValueError(file_name(path) + ": " + std::string(message));
    }
}

}  // namespace

core::CandleSeries read_candle_file(const storage::DataManager& manager, const std::filesystem::path& path,
                                    storage::CandleCsvReadReport& report) {
    return read_naming_the_file(path, report,
                                [&](core::MappedFile& file) { return manager.normalize_csv_file(file, &report); });
}

void check_candle_file(const std::filesystem::path& path, storage::CandleCsvReadReport& report) {
    read_naming_the_file(path, report,
                         [&](core::MappedFile& file) { storage::DataManager::check_csv_file(file, &report); });
}

std::string skipped_rows_text(const std::filesystem::path& path, const storage::CandleCsvReadReport& report) {
    if (report.skipped_rows == 0 || !report.first_skipped_line) {
        return {};
    }
    return fmt::format("{}: {} unreadable {} skipped; the first is line {}.", file_name(path), report.skipped_rows,
                       report.skipped_rows == 1 ? "row" : "rows", *report.first_skipped_line);
}

}  // namespace tav::setup
